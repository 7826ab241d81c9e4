#pragma once

#include "fmod.h"
#include "io/Decoder.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace fmodex {

enum class LoopMode { Off, Normal, Bidi };

// One fully decoded sound, ready for the mixer: every channel is stored as its
// own float array, padded at both ends with what the interpolator must see
// beyond the sound's edges (the loop's other end for normal loops, the mirror
// image for ping-pong loops, silence for one-shots). That way the
// interpolation loop can read a few frames past either end without checking.
// Immutable once built; the audio thread only reads it.
struct SoundData
{
    // Frames of padding on each side: the cubic interpolator reads one frame
    // before and two after the current one, and the vector path reads a few
    // more at the end of a run of frames.
    static constexpr int kPad = 8;

    int channels = 0;   // 1 or 2
    int sampleRate = 0; // the file's own rate in hertz
    std::int64_t frames = 0;
    LoopMode loop = LoopMode::Off;
    FMOD_MODE mode = 0;
    std::vector<float> storage;

    // Main-thread bookkeeping: how many channel starts the audio thread may
    // still be reading this sound for. The memory is freed only at zero.
    int audioRefs = 0;

    // Frame 0 of channel c; valid from -kPad to frames + kPad - 1.
    const float* channel(int c) const noexcept
    {
        return storage.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(frames + 2 * kPad) + kPad;
    }
};

// The loop mode the mode bits ask for (normal wins over ping-pong, one-shot
// when neither is set).
LoopMode loopModeFromBits(FMOD_MODE mode) noexcept;

// Builds the padded form of decoded audio. FMOD_ERR_MEMORY for sounds too
// long for the mixer's fixed-point positions.
FMOD_RESULT makeSoundData(const DecodedAudio& audio, FMOD_MODE mode, std::unique_ptr<SoundData>& out);

} // namespace fmodex
