#include "PeakLimiter.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace fmodex {

namespace {

// Near enough to unity to snap onto it (a step of 0.001 dB, inaudible): the
// exponential approach would otherwise stop one rounding step short of 1.0
// for ever, and the output would never again be bit-identical to the mix.
// From 20 dB of reduction, unity is back after about half a second.
constexpr float kSnap = 1.0f - 1.0e-4f;

bool finite(float peak) noexcept
{
    // False for NaN as well, without relying on the math library's classifiers.
    return peak <= FLT_MAX;
}

// Whether every sample lies within full scale. On the bits, so the loop
// vectorises: without the sign bit, a float's bits order as its magnitude,
// and NaN and infinity lie above full scale's.
bool withinCeiling(const float* samples, int count) noexcept
{
    static_assert(PeakLimiter::kCeiling == 1.0f, "the bit pattern below is that of 1.0f");
    constexpr std::int32_t kCeilingBits = 0x3f800000;
    // A signed compare and an OR: what the baseline vector unit has (SSE2
    // has no 32-bit max).
    std::int32_t over = 0;
    for (int k = 0; k < count; ++k) {
        std::int32_t bits;
        std::memcpy(&bits, samples + k, sizeof bits);
        over |= static_cast<std::int32_t>((bits & 0x7fffffff) > kCeilingBits);
    }
    return over == 0;
}

} // namespace

PeakLimiter::PeakLimiter(int sampleRate) noexcept
{
    setSampleRate(sampleRate);
}

void PeakLimiter::setSampleRate(int sampleRate) noexcept
{
    const double rate = sampleRate > 0 ? sampleRate : 48000;
    holdFrames_ = static_cast<int>(kHoldSeconds * rate);
    release_ = static_cast<float>(std::exp(-1.0 / (kReleaseSeconds * rate)));
}

void PeakLimiter::process(float* left, float* right, int frames, float volumeFrom, float volumeTo) noexcept
{
    if (volumeFrom == 1.0f && volumeTo == 1.0f && gain_ == 1.0f) {
        // The common case, quiet enough: leave the block as it is unless
        // something in it needs the limiter.
        if (withinCeiling(left, frames) && withinCeiling(right, frames))
            return;
    }

    const float delta = frames > 0 ? (volumeTo - volumeFrom) / static_cast<float>(frames) : 0.0f;
    for (int k = 0; k < frames; ++k) {
        const float volume = k + 1 == frames ? volumeTo : volumeFrom + static_cast<float>(k) * delta;
        float l = left[k] * volume;
        float r = right[k] * volume;
        const float peak = std::max(std::fabs(l), std::fabs(r));
        if (!finite(peak)) {
            l = r = 0.0f;
        } else if (peak * gain_ > kCeiling) {
            gain_ = kCeiling / peak;
            holdLeft_ = holdFrames_;
        } else if (holdLeft_ > 0) {
            --holdLeft_;
        } else if (gain_ < 1.0f) {
            gain_ = 1.0f - (1.0f - gain_) * release_;
            if (gain_ > kSnap)
                gain_ = 1.0f;
        }
        // The clamp only catches the last rounding step of kCeiling / peak.
        left[k] = std::min(kCeiling, std::max(-kCeiling, l * gain_));
        right[k] = std::min(kCeiling, std::max(-kCeiling, r * gain_));
    }
}

} // namespace fmodex
