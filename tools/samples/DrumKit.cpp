#include "DrumKit.h"

#include <algorithm>
#include <array>

namespace samples {
namespace {

// About -7 dBFS: pads sound together and ring into each other, and the sum
// must stay clear of full scale (where the limiter would have to step in).
// With the demo preset's volumes the README's groove of kick, snare and hat
// then peaks between -6 and -4.5 dBFS, as the hits happen to fall against
// each other.
constexpr float peakLevel = 0.45f;

// A drum body: a sine whose pitch falls from `startHz` towards `endHz`, with a
// short filtered-noise strike on top.
Signal pitchedDrum(double seconds, double startHz, double endHz, double sweepTime, double decayTime, float strike,
                   std::uint32_t seed)
{
    Signal out(framesFor(seconds));
    SineOscillator body;
    Noise noise(seed);
    Biquad strikeFilter = Biquad::bandPass(3000.0, 0.8);
    for (int i = 0; i < static_cast<int>(out.size()); ++i) {
        const double t = timeOf(i);
        const double frequency = endHz + (startHz - endHz) * exponentialDecay(t, sweepTime);
        const double s = body.next(frequency) * exponentialDecay(t, decayTime) +
                         strike * strikeFilter.process(noise.next()) * exponentialDecay(t, 0.004);
        out[i] = static_cast<float>(s);
    }
    normalise(out, peakLevel);
    fadeEnds(out, 0.0, 0.02);
    return out;
}

// The six detuned square waves of the classic analogue hat, mixed with noise.
float metal(double t, Noise& noise, float noiseShare)
{
    static constexpr std::array<double, 6> partials{205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    float sum = 0.0f;
    for (double f : partials)
        sum += square(f, t);
    return (1.0f - noiseShare) * sum / partials.size() + noiseShare * noise.next();
}

Signal hat(double seconds, double decayTime, std::uint32_t seed)
{
    Signal out(framesFor(seconds));
    Noise noise(seed);
    Biquad band = Biquad::bandPass(10000.0, 1.0);
    Biquad high = Biquad::highPass(7000.0);
    for (int i = 0; i < static_cast<int>(out.size()); ++i) {
        const double t = timeOf(i);
        out[i] = static_cast<float>(high.process(band.process(metal(t, noise, 0.4f))) * exponentialDecay(t, decayTime));
    }
    normalise(out, peakLevel);
    fadeEnds(out, 0.0005, 0.01);
    return out;
}

Signal kick()
{
    Signal out(framesFor(0.7));
    SineOscillator body;
    Noise noise(11);
    Biquad clickFilter = Biquad::lowPass(5000.0);
    for (int i = 0; i < static_cast<int>(out.size()); ++i) {
        const double t = timeOf(i);
        const double frequency = 48.0 + 110.0 * exponentialDecay(t, 0.035);
        const double s = body.next(frequency) * exponentialDecay(t, 0.30) +
                         0.25 * clickFilter.process(noise.next()) * exponentialDecay(t, 0.002);
        out[i] = static_cast<float>(s);
    }
    normalise(out, peakLevel);
    fadeEnds(out, 0.0, 0.02);
    return out;
}

Signal snare()
{
    Signal out(framesFor(0.35));
    SineOscillator low, high;
    Noise noise(23);
    Biquad highPass = Biquad::highPass(1200.0);
    Biquad lowPass = Biquad::lowPass(9000.0);
    for (int i = 0; i < static_cast<int>(out.size()); ++i) {
        const double t = timeOf(i);
        const double tone = (low.next(180.0) + 0.6 * high.next(330.0)) * exponentialDecay(t, 0.04);
        const double rattle = lowPass.process(highPass.process(noise.next())) * exponentialDecay(t, 0.09);
        out[i] = static_cast<float>(0.6 * tone + 0.9 * rattle);
    }
    normalise(out, peakLevel);
    fadeEnds(out, 0.0005, 0.02);
    return out;
}

Signal closedHat()
{
    return hat(0.12, 0.018, 31);
}
Signal openHat()
{
    return hat(0.7, 0.22, 37);
}

Signal clap()
{
    static constexpr std::array<double, 4> bursts{0.0, 0.011, 0.022, 0.033};
    Signal out(framesFor(0.45));
    Noise noise(41);
    Biquad band = Biquad::bandPass(1100.0, 1.5);
    Biquad high = Biquad::highPass(500.0);
    for (int i = 0; i < static_cast<int>(out.size()); ++i) {
        const double t = timeOf(i);
        double envelope = 0.0;
        for (double start : bursts)
            if (t >= start)
                envelope = std::max(envelope, exponentialDecay(t - start, 0.004));
        if (t >= bursts.back())
            envelope = std::max(envelope, 0.8 * exponentialDecay(t - bursts.back(), 0.11));
        out[i] = static_cast<float>(high.process(band.process(noise.next())) * envelope);
    }
    normalise(out, peakLevel);
    fadeEnds(out, 0.0005, 0.02);
    return out;
}

Signal lowTom()
{
    return pitchedDrum(0.6, 110.0, 82.0, 0.08, 0.22, 0.3f, 51);
}
Signal midTom()
{
    return pitchedDrum(0.55, 160.0, 120.0, 0.08, 0.20, 0.3f, 53);
}
Signal highTom()
{
    return pitchedDrum(0.5, 230.0, 172.0, 0.07, 0.18, 0.3f, 57);
}

// A plucked saw-like bass on C two octaves below middle C; the preset plays it
// at other pitches through each pad's note.
Signal bass()
{
    constexpr double fundamental = 65.406;
    Signal out(framesFor(0.8));
    for (int i = 0; i < static_cast<int>(out.size()); ++i) {
        const double t = timeOf(i);
        double s = 0.0;
        for (int k = 1; k <= 12; ++k) {
            // Upper partials die away faster, as on a plucked string.
            const double partialDecay = exponentialDecay(t, 0.5 / k);
            s += std::sin(2.0 * pi * fundamental * k * t) / k * partialDecay;
        }
        out[i] = static_cast<float>(s * exponentialDecay(t, 0.45));
    }
    normalise(out, peakLevel);
    fadeEnds(out, 0.004, 0.03);
    return out;
}

// A C minor seventh chord that loops without a seam: every frequency is a
// multiple of 0.5 Hz, so each partial, the beating of the detuned pairs and
// the 1 Hz tremolo all complete whole cycles in the 2 second length.
Signal pad()
{
    static constexpr std::array<double, 4> chord{130.5, 155.5, 196.0, 233.0};
    Signal out(framesFor(2.0));
    for (int i = 0; i < static_cast<int>(out.size()); ++i) {
        const double t = timeOf(i);
        double s = 0.0;
        for (double f : chord)
            for (double voice : {f, f + 0.5})
                for (int k = 1; k <= 4; ++k)
                    s += std::sin(2.0 * pi * voice * k * t) / (k * k);
        const double tremolo = 0.8 + 0.2 * std::sin(2.0 * pi * 1.0 * t);
        out[i] = static_cast<float>(s * tremolo);
    }
    // A bed under the drums, a little below them.
    normalise(out, 0.8f * peakLevel);
    return out;
}

// A long cymbal wash; the preset plays it backwards for a swell.
Signal crash()
{
    Signal out(framesFor(1.8));
    Noise noise(61);
    Biquad high = Biquad::highPass(5000.0);
    for (int i = 0; i < static_cast<int>(out.size()); ++i) {
        const double t = timeOf(i);
        out[i] = static_cast<float>(high.process(metal(t, noise, 0.7f)) * exponentialDecay(t, 0.55));
    }
    normalise(out, peakLevel);
    fadeEnds(out, 0.001, 0.05);
    return out;
}

} // namespace

const std::vector<Instrument>& drumKit()
{
    static const std::vector<Instrument> kit{
        {"kick.wav", kick}, {"snare.wav", snare},    {"hat-closed.wav", closedHat}, {"hat-open.wav", openHat},
        {"clap.wav", clap}, {"tom-low.wav", lowTom}, {"tom-mid.wav", midTom},       {"tom-high.wav", highTom},
        {"bass.wav", bass}, {"pad.wav", pad},        {"crash.wav", crash},
    };
    return kit;
}

} // namespace samples
