#pragma once

#include "SoundData.h"
#include "SoundPreload.h"
#include "fmod.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fmodex {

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
// run while audio plays, on any thread. Once `cancel` turns true the files
// not yet done come back as failed, soon.
std::map<PreloadFile, PreparedSound> prepareSounds(const std::vector<PreloadFile>& files, unsigned threads,
                                                   const std::atomic<bool>* cancel = nullptr);

// What PreparedSounds of the extension header holds.
struct PreparedSounds::Contents
{
    std::map<PreloadFile, PreparedSound> sounds;
};

} // namespace fmodex
