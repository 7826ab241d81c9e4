#pragma once

#include <cstdint>
#include <vector>

namespace fmodex {

// Frames before frame 0 and after the last frame of each channel that the
// kernels may read (the sound's padding): the vector kernels load whole runs
// of eight and may look up to this far past the frames they interpolate.
constexpr int kMixPadding = 8;

// One run of output frames of one voice during which its read position stays
// inside the sound (the caller splits a block at loop ends and turns), so the
// kernels need no per-frame checks.
//
// Positions are 32.32 fixed point in source frames: exact steps for any
// rate, no drift over long loops, and the integer part is the frame index.
struct MixSpan
{
    const float* src[2] = {nullptr, nullptr}; // frame 0 of each channel (padded)
    std::int64_t pos = 0;                     // read position of the first frame
    std::int64_t step = 0;                    // position change per output frame
    // Frames of the sound. 0 if not known: the kernels then read no further
    // than kMixPadding past the span's farthest frame.
    std::int64_t srcFrames = 0;
    int frames = 0;
    // Gain of the first frame and its change per frame, per output side. A
    // mono voice feeds its one channel to both sides; a stereo voice feeds
    // channel 0 to the left and channel 1 to the right.
    float gainL = 0, gainR = 0, deltaL = 0, deltaR = 0;
    float* outL = nullptr; // accumulated into, not overwritten
    float* outR = nullptr;
};

// Mixes the span and returns the position after its last frame.
using MixFunction = std::int64_t (*)(const MixSpan& span) noexcept;

// Mixes `first`, then `second`, as two calls of the one-voice kernel would,
// bit for bit: both spans have the same channels, frames and outputs, and a
// pass over both loads and stores each output frame once instead of twice.
using MixPairFunction = void (*)(const MixSpan& first, const MixSpan& second) noexcept;

struct MixKernels
{
    MixFunction mono;
    MixFunction stereo;
    const char* name;
    MixPairFunction monoPair;
    MixPairFunction stereoPair;
};

// The fastest kernels this processor runs, chosen once. Call it first from
// the main thread (the choice is a function-local static).
const MixKernels& mixKernels() noexcept;

// The portable kernels, for comparison in tests and benchmarks.
const MixKernels& scalarMixKernels() noexcept;

// Every set of kernels this processor can run, the portable one first and
// the chosen one last, so tests and benchmarks can force each.
std::vector<const MixKernels*> availableMixKernels();

namespace detail {

constexpr float kFracScale = 1.0f / 16777216.0f;

// The fraction as a float in [0, 1): the top 24 bits are all a float holds.
inline float fraction(std::int64_t pos) noexcept
{
    return static_cast<float>(static_cast<std::uint32_t>(pos) >> 8) * kFracScale;
}

// 4-point, 3rd-order Hermite (Catmull-Rom) between x0 and x1.
inline float hermite(float xm1, float x0, float x1, float x2, float f) noexcept
{
    const float c1 = 0.5f * (x1 - xm1);
    const float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
    const float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
    return ((c3 * f + c2) * f + c1) * f + x0;
}

// Frames `first` to span.frames - 1 of a span, one at a time; `pos` is the
// position of frame `first`. Shared by the scalar kernels and the tails of
// the vector ones so both round the gain ramp the same way.
template<int Channels> inline std::int64_t mixFrames(const MixSpan& s, int first, std::int64_t pos) noexcept
{
    const float* a = s.src[0];
    const float* b = s.src[Channels - 1];
    for (int k = first; k < s.frames; ++k) {
        const std::int64_t i = pos >> 32;
        const float f = fraction(pos);
        const float gl = s.gainL + static_cast<float>(k) * s.deltaL;
        const float gr = s.gainR + static_cast<float>(k) * s.deltaR;
        const float ya = hermite(a[i - 1], a[i], a[i + 1], a[i + 2], f);
        if (Channels == 1) {
            s.outL[k] += ya * gl;
            s.outR[k] += ya * gr;
        } else {
            const float yb = hermite(b[i - 1], b[i], b[i + 1], b[i + 2], f);
            s.outL[k] += ya * gl;
            s.outR[k] += yb * gr;
        }
        pos += s.step;
    }
    return pos;
}

// A pair mixed one voice after the other, where no pass over both pays.
template<MixFunction Mix> void mixInTurn(const MixSpan& first, const MixSpan& second) noexcept
{
    Mix(first);
    Mix(second);
}

} // namespace detail

} // namespace fmodex
