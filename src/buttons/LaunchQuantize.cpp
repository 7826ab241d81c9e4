/*
 * Works out the DSP clock frame on which a quantised sound starts or a loop ends. The pad's
 * settings give a grid, the server's settings a tempo and quantum, and quantizedFrame joins them
 * with the current clock, asking the Link session if there is one and the local arithmetic
 * otherwise. That arithmetic shifts clock frames so that boundaries become whole multiples of the
 * grid, then shifts the result back. A tempo set at run time is kept in ownTempo and overrides the
 * configured one.
 */
#include "LaunchQuantize.h"

#include "LinkSession.h"
#include "SettingRead.h"
#include "Settings.h"
#include "SoundBank.h"

#include <algorithm>

#include <cmath>

namespace {

// Both limits are included, and `number` is written only on success, so a caller's default
// survives a bad value.
bool numberIn(const QVariant& value, double low, double high, double& number)
{
    // QSettings reads an unquoted value with a comma, such as 120,5, as a list.
    if (value.type() == QVariant::StringList)
        return false;
    bool ok = false;
    const double read = value.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(read) || read < low || read > high)
        return false;
    number = read;
    return true;
}

// At 48000 Hz and 120 beats a minute a beat is 24000 frames.
double framesPerBeat(int rate, const BeatTimeline& timeline)
{
    return double(rate) * 60.0 / timeline.tempo;
}

// The index of the first boundary at or after `position`.
double boundaryIndex(double position, double gridFrames)
{
    return std::ceil(position / gridFrames);
}

// How far frame 0 of the DSP clock is from beat 0 of the timeline, in
// frames: 0 until the tempo changes while the server runs.
double originOffset(int rate, const BeatTimeline& timeline)
{
    // At 48000 frames a beat, with beat 4 on frame 100000, the offset is 192000 - 100000 = 92000;
    // adding it to a clock value gives the distance from beat 0.
    return timeline.originBeat * framesPerBeat(rate, timeline) - double(timeline.originFrame);
}

// Frames as the clock counts them, from a position on the timeline.
std::uint64_t frameAt(double position, double offset)
{
    // Clamped first, since a negative position has no unsigned frame.
    return std::uint64_t(std::llround(std::max(position - offset, 0.0)));
}

// The tempo set while the server runs (0: none) and where it took over.
struct OwnTempo
{
    double tempo = 0.0;
    std::uint64_t originFrame = 0;
    double originBeat = 0.0;
};
OwnTempo ownTempo;

} // namespace

bool quantizeFromSetting(const QVariant& value, PadQuantize& quantize)
{
    if (value.type() == QVariant::StringList)
        return false;
    const QString text = value.toString().trimmed();
    quantize.bar = text == QLatin1String("bar");
    quantize.beats = 0.0;
    if (quantize.bar || text == QLatin1String("off"))
        return true;
    if (text == QLatin1String("beat")) {
        quantize.beats = 1.0;
        return true;
    }
    double number = 0.0;
    // numberIn accepts its lower limit, so 0 is refused separately.
    if (!numberIn(value, 0.0, kMaxQuantizeBeats, number) || number <= 0.0)
        return false;
    quantize.beats = number;
    return true;
}

bool tempoFromSetting(const QVariant& value, double& tempo)
{
    return numberIn(value, kMinTempo, kMaxTempo, tempo);
}

bool quantumFromSetting(const QVariant& value, double& quantum)
{
    double number = 0.0;
    if (!numberIn(value, 0.0, kMaxQuantum, number) || number <= 0.0)
        return false;
    quantum = number;
    return true;
}

BeatTimeline readBeatTimeline(QSettings& mainSettings)
{
    BeatTimeline timeline;
    QVariant tempo, quantum;
    {
        SettingsGroup group(mainSettings, QStringLiteral("Link"));
        tempo = settingValue(mainSettings, Setting::linkTempo);
        quantum = settingValue(mainSettings, Setting::linkQuantum);
    }
    if (tempo.isValid() && !tempoFromSetting(tempo, timeline.tempo))
        timeline.tempo = BeatTimeline{}.tempo;
    if (quantum.isValid() && !quantumFromSetting(quantum, timeline.quantum))
        timeline.quantum = BeatTimeline{}.quantum;
    return timeline;
}

PadQuantize readPadQuantize(QSettings& preset, const QString& padGroup)
{
    QVariant quantize, stop;
    {
        SettingsGroup group(preset, padGroup);
        quantize = settingValue(preset, Setting::padQuantize);
        stop = settingValue(preset, Setting::padQuantizestop);
    }
    // Each key falls back to [Global] on its own, after the pad's group has closed. A pad's "off"
    // is a valid value and so overrides a global grid; an unusable one also means off, without a
    // fallback.
    if (!quantize.isValid() || !stop.isValid()) {
        SettingsGroup group(preset, QStringLiteral("Global"));
        if (!quantize.isValid())
            quantize = settingValue(preset, Setting::globalQuantize);
        if (!stop.isValid())
            stop = settingValue(preset, Setting::globalQuantizestop);
    }
    PadQuantize keys;
    if (quantize.isValid() && !quantizeFromSetting(quantize, keys))
        keys = PadQuantize{};
    keys.stop = stop.toBool();
    return keys;
}

std::uint64_t nextBoundary(std::uint64_t clock, int rate, const BeatTimeline& timeline, double beats)
{
    if (beats <= 0.0 || rate <= 0)
        return 0;
    const double grid = framesPerBeat(rate, timeline) * beats;
    const double offset = originOffset(rate, timeline);
    const double position = double(clock) + offset;
    double sinceBoundary = std::fmod(position, grid);
    // fmod keeps the sign of the position, which is negative before beat 0.
    if (sinceBoundary < 0.0)
        sinceBoundary += grid;
    // At 48000 Hz the grace is 960 frames. With a grid of 24000, clock 24960 returns 0, while
    // 25000 gives index 2 and frame 48000.
    if (sinceBoundary <= kQuantizeGraceMs * double(rate) / 1000.0)
        return 0;
    return frameAt(boundaryIndex(position, grid) * grid, offset);
}

std::uint64_t boundaryAfter(std::uint64_t clock, int rate, const BeatTimeline& timeline, double beats)
{
    if (beats <= 0.0 || rate <= 0)
        return 0;
    const double grid = framesPerBeat(rate, timeline) * beats;
    const double offset = originOffset(rate, timeline);
    // Floor plus one moves on even from an exact boundary: with a grid of 24000, clock 24000 gives
    // 48000.
    double index = std::floor((double(clock) + offset) / grid) + 1.0;
    std::uint64_t frame = frameAt(index * grid, offset);
    // Rounding to whole frames can fall back onto the clock: a boundary at 100.4 becomes 100,
    // which is not after clock 100.
    if (frame <= clock)
        frame = frameAt((index + 1.0) * grid, offset);
    return frame;
}

BeatTimeline currentBeatTimeline()
{
    BeatTimeline timeline = mainSettings ? readBeatTimeline(*mainSettings) : BeatTimeline{};
    // Only tempo and origin are replaced; the quantum still comes from the settings, read anew at
    // each call.
    if (ownTempo.tempo > 0.0) {
        timeline.tempo = ownTempo.tempo;
        timeline.originFrame = ownTempo.originFrame;
        timeline.originBeat = ownTempo.originBeat;
    }
    return timeline;
}

void setOwnTempo(double tempo)
{
    // Taken before ownTempo is overwritten, as the beat reached so far depends on the old tempo
    // and origin. At 48000 Hz and 120 beats a minute, frame 36000 is beat 1.5; after a change to
    // 60 there, beat 2 falls on frame 60000.
    const BeatTimeline before = currentBeatTimeline();
    const std::uint64_t now = soundDspClock();
    const int rate = soundOutputRate();
    OwnTempo changed;
    changed.tempo = tempo;
    changed.originFrame = now;
    if (rate > 0)
        changed.originBeat =
            before.originBeat + (double(now) - double(before.originFrame)) / framesPerBeat(rate, before);
    ownTempo = changed;
}

void restartOwnTimeline()
{
    // An origin from the old clock would lie ahead of one that counts from 0 again.
    ownTempo.originFrame = 0;
    ownTempo.originBeat = 0.0;
}

namespace {

QuantizedStart quantizedFrame(const PadQuantize& quantize, std::uint64_t startClock, bool end)
{
    // Clock 0 makes endLoop stop the sound at once.
    if (!quantize.on())
        return {};
    const BeatTimeline timeline = currentBeatTimeline();
    const std::uint64_t now = soundDspClock();
    // A loop still waiting has a start later than now, so its end is counted from that start; a
    // press passes 0 and counts from now.
    const std::uint64_t from = std::max(now, startClock);
    const int rate = soundOutputRate();
    const double grid = quantize.gridBeats(timeline);
    if (linkSession) {
        QuantizedStart start;
        start.clock = linkSession->boundaryFrame(from, now, rate, soundOutputLatency(), grid, timeline.quantum,
                                                 end ? -1.0 : kQuantizeGraceMs, &start.beat);
        // The grid stays 0 for a start at once, which has no beat to wait for.
        if (start.clock != 0)
            start.grid = grid;
        return start;
    }
    return {end ? boundaryAfter(from, rate, timeline, grid) : nextBoundary(from, rate, timeline, grid)};
}

} // namespace

QuantizedStart quantizedStartOnBeat(const PadQuantize& quantize)
{
    return quantizedFrame(quantize, 0, false);
}

std::uint64_t quantizedEnd(const PadQuantize& quantize, std::uint64_t startClock)
{
    return quantizedFrame(quantize, startClock, true).clock;
}
