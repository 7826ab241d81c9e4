#pragma once

namespace fmodex {

// The last stage of the master bus: the master volume, then a peak limiter
// with its ceiling at full scale, so the output never clips however many
// loud voices sound together.
//
// Attack is instant: a frame that would exceed the ceiling sets the gain so
// that it lands exactly on it, and no output sample ever lies beyond +-1.0.
// The reduction is held for a few milliseconds, so that a loud low note is not
// pumped from one half wave to the next, and then released towards unity
// with a time constant of tens of milliseconds. While the mix stays below the
// ceiling the gain is exactly 1.0 and every sample leaves as it came in, bit
// for bit. A frame that is not finite (NaN or infinity) leaves as silence.
//
// Used by the audio thread only: no allocation, no locks.
class PeakLimiter
{
public:
    static constexpr float kCeiling = 1.0f;
    static constexpr double kHoldSeconds = 0.005;
    static constexpr double kReleaseSeconds = 0.05;

    explicit PeakLimiter(int sampleRate) noexcept;

    void setSampleRate(int sampleRate) noexcept;

    // Applies the master volume, gliding from `volumeFrom` to `volumeTo`
    // across the frames, then limits; planar, in place.
    void process(float* left, float* right, int frames, float volumeFrom, float volumeTo) noexcept;

    // The limiter's own gain now: 1.0 when it is not limiting.
    float gain() const noexcept { return gain_; }

private:
    float gain_ = 1.0f;
    int holdLeft_ = 0;
    int holdFrames_ = 0;
    float release_ = 0.0f; // share of the distance to unity kept per frame
};

} // namespace fmodex
