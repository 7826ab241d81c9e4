#pragma once

// One of the C++ parts of the extension header: outside the sound system,
// include fmod_tambrix.h.
#if !defined(TAMBRIX_FMOD_TAMBRIX_H) && !defined(TAMBRIX_FMODEX_INTERNALS)
#error "include fmod_tambrix.h, not its parts"
#endif

#include "fmod.h"

#include <atomic>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

// Decoding a preset's samples ahead, side by side, before the sounds are
// created one after another: a kit of many files loads in a fraction of the
// time, and the loading thread opens no file while it builds the pads.
namespace fmodex {

// A file to decode ahead of its creation (a preload file, by the same name in
// the engine above), with the mode it will be created with (the loop mode is
// built into the decoded copy). The path is as FMOD_System_CreateSound takes
// it: UTF-8 bytes.
struct PreloadFile
{
    std::string utf8Path;
    FMOD_MODE mode = 0;
    bool operator<(const PreloadFile& other) const
    {
        return std::tie(utf8Path, mode) < std::tie(other.utf8Path, other.mode);
    }
};

// FMOD_System_CreateSound calls that follow for those files (same path, same
// mode) take the decoded copy instead of opening the file, and return what
// creating it gave, errors included. Each copy is taken once; those not taken
// are dropped by endSoundPreload. Main thread; nothing but the files is
// touched, so it may run while audio plays.
FMOD_RESULT beginSoundPreload(FMOD_SYSTEM* system, const std::vector<PreloadFile>& files);
FMOD_RESULT endSoundPreload(FMOD_SYSTEM* system);

// Copies decoded without any system, so on any thread: a reload decodes the
// samples saved while the server runs on a worker, and the sounds are
// created from them once they are ready.
class PreparedSounds
{
public:
    PreparedSounds();
    ~PreparedSounds();
    PreparedSounds(PreparedSounds&&) noexcept;
    PreparedSounds& operator=(PreparedSounds&&) noexcept;

    struct Contents; // the decoded copies, by file; null when none
    std::unique_ptr<Contents> contents;
};

// Decodes the files side by side on the calling thread and a few more; once
// `cancel` turns true the rest come back as failed, soon. Any thread.
PreparedSounds prepareSoundFiles(const std::vector<PreloadFile>& files, const std::atomic<bool>* cancel = nullptr);
// How many threads a preload decodes on.
unsigned preparationThreads();
// As beginSoundPreload, with copies decoded beforehand. Main thread.
FMOD_RESULT beginSoundPreload(FMOD_SYSTEM* system, PreparedSounds&& prepared);

// Lets go of a sound as FMOD_Sound_Release does, except that the voices
// playing it play on to their end: its handle is invalid at once, and its
// memory is given back when the audio thread has reported that the last of
// them has ended. For a sample replaced while its pad rings.
FMOD_RESULT releaseSoundWhenSilent(FMOD_SOUND* sound);
// Starts decoding the files side by side before any system asks for them,
// and returns at once: for a preset switch, whose new files can be decoded
// while the system before is closed and the next one created. The next
// beginSoundPreload, of whatever system, takes those of its files decoded so
// (waiting for what is still under way) and drops the rest;
// dropDecodedAhead drops them all. Main thread.
void decodeSoundsAhead(const std::vector<PreloadFile>& files);
void dropDecodedAhead();

} // namespace fmodex
