#pragma once

// The few building blocks the drum kit is made of: a repeatable noise source,
// a biquad filter, an oscillator whose pitch may move, and envelopes.
// Everything works on float samples at one fixed rate.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace samples {

constexpr int sampleRate = 48000;
constexpr double pi = 3.14159265358979323846;

using Signal = std::vector<float>;

inline int framesFor(double seconds)
{
    return static_cast<int>(std::lround(seconds * sampleRate));
}

inline double timeOf(int frame)
{
    return static_cast<double>(frame) / sampleRate;
}

// White noise in [-1, 1]. The seed is fixed per instrument so that every build
// writes the same files.
class Noise
{
public:
    explicit Noise(std::uint32_t seed)
        : state_(seed ? seed : 0x9e3779b9u)
    { }

    float next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<float>(state_ / 2147483647.5 - 1.0);
    }

private:
    std::uint32_t state_;
};

// Second-order filter with the usual audio cookbook coefficients.
class Biquad
{
public:
    static Biquad lowPass(double cutoff, double q = 0.7071) { return make(Kind::LowPass, cutoff, q); }
    static Biquad highPass(double cutoff, double q = 0.7071) { return make(Kind::HighPass, cutoff, q); }
    static Biquad bandPass(double centre, double q) { return make(Kind::BandPass, centre, q); }

    float process(float x)
    {
        const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return static_cast<float>(y);
    }

private:
    enum class Kind { LowPass, HighPass, BandPass };

    static Biquad make(Kind kind, double frequency, double q)
    {
        const double w = 2.0 * pi * frequency / sampleRate;
        const double cosw = std::cos(w);
        const double alpha = std::sin(w) / (2.0 * q);
        double b0 = 0, b1 = 0, b2 = 0;
        switch (kind) {
        case Kind::LowPass:
            b0 = (1.0 - cosw) / 2.0;
            b1 = 1.0 - cosw;
            b2 = b0;
            break;
        case Kind::HighPass:
            b0 = (1.0 + cosw) / 2.0;
            b1 = -(1.0 + cosw);
            b2 = b0;
            break;
        case Kind::BandPass:
            b0 = alpha;
            b1 = 0.0;
            b2 = -alpha;
            break;
        }
        const double a0 = 1.0 + alpha;
        Biquad f;
        f.b0_ = b0 / a0;
        f.b1_ = b1 / a0;
        f.b2_ = b2 / a0;
        f.a1_ = -2.0 * cosw / a0;
        f.a2_ = (1.0 - alpha) / a0;
        return f;
    }

    double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
    double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// A sine whose frequency may change from one sample to the next; the phase is
// integrated so that a sweep stays continuous.
class SineOscillator
{
public:
    float next(double frequency)
    {
        const float value = static_cast<float>(std::sin(phase_));
        phase_ += 2.0 * pi * frequency / sampleRate;
        if (phase_ > 2.0 * pi)
            phase_ -= 2.0 * pi;
        return value;
    }

private:
    double phase_ = 0.0;
};

// A square wave, the metallic raw material of hats and cymbals.
inline float square(double frequency, double t)
{
    return std::fmod(frequency * t, 1.0) < 0.5 ? 1.0f : -1.0f;
}

inline double exponentialDecay(double t, double timeConstant)
{
    return std::exp(-t / timeConstant);
}

// Scales the signal so that its highest peak reaches `peak`.
inline void normalise(Signal& signal, float peak)
{
    float highest = 0.0f;
    for (float s : signal)
        highest = std::max(highest, std::fabs(s));
    if (highest <= 0.0f)
        return;
    const float gain = peak / highest;
    for (float& s : signal)
        s *= gain;
}

// Short linear fades at both ends, so a one-shot neither starts nor ends
// with a click.
inline void fadeEnds(Signal& signal, double fadeInSeconds, double fadeOutSeconds)
{
    const int n = static_cast<int>(signal.size());
    const int in = std::min(n, framesFor(fadeInSeconds));
    const int out = std::min(n, framesFor(fadeOutSeconds));
    for (int i = 0; i < in; ++i)
        signal[i] *= static_cast<float>(i) / in;
    for (int i = 0; i < out; ++i)
        signal[n - 1 - i] *= static_cast<float>(i) / out;
}

} // namespace samples
