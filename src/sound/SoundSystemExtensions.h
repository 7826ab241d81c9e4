#pragma once

#include "PreloadFile.h"
#include "fmod.h"

#include <atomic>
#include <memory>
#include <vector>

// The engine's few uses of our sound system beyond the plain interface of
// fmod.h, gathered here so that the sound bank compiles against fmod.h alone.
// With another implementation of that interface only SoundSystemExtensions.cpp
// changes: the preload then does nothing (each sound is decoded as it is
// created, one after another) and no limit of ours is named (the master
// volume's ceiling, MasterVolumeSetting::kMaximum, is then the one that
// implementation documents).

// Decodes the files side by side, ahead of the FMOD_System_CreateSound calls
// that will name them (each with the mode it will be created with);
// endPreload drops the copies no call took.
void beginPreload(FMOD_SYSTEM* system, std::vector<PreloadFile> files);
void endPreload(FMOD_SYSTEM* system);

// Copies decoded without the system, on any thread (a reload's samples, on a
// worker), for a preload begun later on the main thread; by the names the
// sound system gives them too (fmodex::PreparedSounds). With another
// implementation nothing is decoded ahead: the sounds are decoded as they
// are created.
struct PreparedSounds
{
    PreparedSounds();
    ~PreparedSounds();
    PreparedSounds(PreparedSounds&&) noexcept;
    PreparedSounds& operator=(PreparedSounds&&) noexcept;
    struct Contents;
    std::unique_ptr<Contents> contents;
};
// Once `cancel` turns true it returns soon, with what it has.
PreparedSounds prepareSoundFiles(const std::vector<PreloadFile>& files, const std::atomic<bool>& cancel);
void beginPreload(FMOD_SYSTEM* system, PreparedSounds&& prepared);

// Lets go of a sound whose voices may still ring: they play on to their end,
// and its memory is given back after the last one. With another
// implementation: FMOD_Sound_Release, which stops them.
FMOD_RESULT releaseWhenSilent(FMOD_SOUND* sound);
// Stops the channel, its voice fading out over `milliseconds` (0 or more)
// rather than over the few frames of a stop. With a sound system that has no
// such fade it is a plain stop.
FMOD_RESULT channelStopWithFade(FMOD_CHANNEL* channel, float milliseconds);

// Starts decoding the files before any system asks for them (a preset
// switch, while the run before is torn down) and returns at once; the next
// beginPreload takes those it names. dropDecodedAhead drops them.
void decodeAhead(std::vector<PreloadFile> files);
void dropDecodedAhead();

// Starts the channel, not yet heard, on the frame heard when the beat clock
// of its system reaches `beat` (on a grid of `gridBeats`), rather than on
// the frame its DSP-clock delay names. With another implementation the
// delay alone applies.
FMOD_RESULT channelStartOnBeat(FMOD_CHANNEL* channel, double beat, double gridBeats);
// Frames from handing a frame to the output until it is heard. With another
// implementation: the DSP buffer (length times count).
unsigned int outputLatencyFrames(FMOD_SYSTEM* system);

// A closed sound system leaves a working output open and silent for the next
// one with the same settings (a preset switch); this closes it for good,
// where no sound system follows: the end of the server, a MIDI preset.
void closeKeptSoundOutput();

// The most memory one sample may take once decoded, in MiB: a larger one is
// refused with FMOD_ERR_MEMORY. 0 when the sound system names no such limit.
long long decodedSampleLimitMiB();
