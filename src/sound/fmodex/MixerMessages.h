#pragma once

#include "fmod_tambrix.h"

#include <cstdint>

namespace fmodex {

struct SoundData;

// What the main thread asks of the audio thread. Every message names the
// channel slot and the start it is meant for, so a late message for an
// earlier start of the same slot is ignored.
struct MixerCommand
{
    enum Type : std::uint8_t {
        Start,
        Stop,
        StopFade, // a stop that fades over `frequency` milliseconds
        SetPaused,
        SetVolume,
        SetPan,
        SetFrequency,
        SetOutputRate,
        SetMasterVolume, // volume; names no channel
        StopAll,         // every voice fades out; startId carries the request's number
        // The output frame (DSP clock) a voice not yet heard starts on, or
        // the one it ends on with a stop's fade; clock 0 takes it back. They
        // travel in order with the start and the unpause, so a delay set on
        // a paused channel is in place before the voice can sound.
        StartAt,
        EndAt,
        // The beat a voice not yet heard starts on (beat, grid); a grid of 0
        // takes it back.
        StartBeat,
        // The system's beat clock (beatClock, beatClockUser; null for none);
        // startId carries the request's number.
        SetBeatClock,
    };

    Type type = Start;
    bool paused = false;
    int channel = 0;
    std::uint32_t startId = 0;
    float volume = 1.0f;
    float pan = 0.0f;
    float frequency = 0.0f;     // also the new rate for SetOutputRate, and the fade of StopFade
    SoundData* sound = nullptr; // Start only; read, never written, by the audio thread
    std::uint64_t clock = 0;    // StartAt and EndAt
    double beat = 0.0;          // StartBeat
    double grid = 0.0;          // StartBeat
    FMOD_TAMBRIX_BEATCLOCK_CALLBACK beatClock = nullptr;
    void* beatClockUser = nullptr;
};

// What the audio thread reports back: the voice of this start has ended (it
// reached the end of a one-shot, was stopped, or its slot was restarted) and
// will not read its sound again.
struct MixerEvent
{
    // The channel of a fading tail's report: it names no slot, so it only
    // gives the sound back and never frees a channel.
    static constexpr int kNoChannel = -1;

    int channel = 0;
    std::uint32_t startId = 0;
    SoundData* sound = nullptr;
};

} // namespace fmodex
