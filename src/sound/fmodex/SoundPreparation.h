#pragma once

#include "SoundData.h"
#include "fmod.h"

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace fmodex {

// A sound file to decode ahead of its creation, with the mode it will be
// created with (the loop mode is built into the decoded copy).
struct SoundFile
{
    std::string path;
    FMOD_MODE mode = 0;
    bool operator<(const SoundFile& other) const { return std::tie(path, mode) < std::tie(other.path, other.mode); }
};

// What decoding one file gave: the padded sound, or the error that
// creating it would return.
struct PreparedSound
{
    FMOD_RESULT result = FMOD_OK;
    std::unique_ptr<SoundData> data;
};

// Decodes the files on up to `threads` threads at once (each file on one
// thread, so a kit of many files loads in a fraction of the time). Files
// named twice are decoded once. Nothing but the files is touched, so it may
// run while audio plays.
std::map<SoundFile, PreparedSound> prepareSounds(const std::vector<SoundFile>& files, unsigned threads);

// The same for a system: FMOD_System_CreateSound calls that follow for those
// files (same path, same mode) take the decoded copy instead of opening the
// file, and return what creating it gave, errors included. Each copy is taken
// once; those not taken are dropped by endSoundPreload. Main thread.
FMOD_RESULT beginSoundPreload(FMOD_SYSTEM* system, const std::vector<SoundFile>& files);
FMOD_RESULT endSoundPreload(FMOD_SYSTEM* system);

} // namespace fmodex
