#include "LaunchQuantize.h"

#include "LinkSession.h"
#include "Settings.h"
#include "SoundBank.h"

#include <algorithm>

#include <cmath>

namespace {

const QString kQuantizeKey = QStringLiteral("quantize");
const QString kQuantizeStopKey = QStringLiteral("quantizestop");

bool numberIn(const QVariant& value, double low, double high, double& number)
{
    if (value.type() == QVariant::StringList)
        return false;
    bool ok = false;
    const double read = value.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(read) || read < low || read > high)
        return false;
    number = read;
    return true;
}

double framesPerBeat(int rate, const BeatTimeline& timeline)
{
    return double(rate) * 60.0 / timeline.tempo;
}

// The index of the first boundary at or after `clock`.
double boundaryIndex(std::uint64_t clock, double gridFrames)
{
    return std::ceil(double(clock) / gridFrames);
}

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
        tempo = mainSettings.value(QStringLiteral("tempo"));
        quantum = mainSettings.value(QStringLiteral("quantum"));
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
        quantize = preset.value(kQuantizeKey);
        stop = preset.value(kQuantizeStopKey);
    }
    if (!quantize.isValid() || !stop.isValid()) {
        SettingsGroup group(preset, QStringLiteral("Global"));
        if (!quantize.isValid())
            quantize = preset.value(kQuantizeKey);
        if (!stop.isValid())
            stop = preset.value(kQuantizeStopKey);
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
    const double sinceBoundary = std::fmod(double(clock), grid);
    if (sinceBoundary <= kQuantizeGraceMs * double(rate) / 1000.0)
        return 0;
    return std::uint64_t(std::llround(boundaryIndex(clock, grid) * grid));
}

std::uint64_t boundaryAfter(std::uint64_t clock, int rate, const BeatTimeline& timeline, double beats)
{
    if (beats <= 0.0 || rate <= 0)
        return 0;
    const double grid = framesPerBeat(rate, timeline) * beats;
    double index = std::floor(double(clock) / grid) + 1.0;
    std::uint64_t frame = std::uint64_t(std::llround(index * grid));
    if (frame <= clock)
        frame = std::uint64_t(std::llround((index + 1.0) * grid));
    return frame;
}

namespace {

QuantizedStart quantizedFrame(const PadQuantize& quantize, std::uint64_t startClock, bool end)
{
    if (!quantize.on())
        return {};
    const BeatTimeline timeline = readBeatTimeline(*mainSettings);
    const std::uint64_t now = soundDspClock();
    const std::uint64_t from = std::max(now, startClock);
    const int rate = soundOutputRate();
    const double grid = quantize.gridBeats(timeline);
    if (linkSession) {
        QuantizedStart start;
        start.clock = linkSession->boundaryFrame(from, now, rate, soundOutputLatency(), grid, timeline.quantum,
                                                 end ? -1.0 : kQuantizeGraceMs, &start.beat);
        if (start.clock != 0)
            start.grid = grid;
        return start;
    }
    return {end ? boundaryAfter(from, rate, timeline, grid) : nextBoundary(from, rate, timeline, grid)};
}

} // namespace

std::uint64_t quantizedStart(const PadQuantize& quantize)
{
    return quantizedFrame(quantize, 0, false).clock;
}

QuantizedStart quantizedStartOnBeat(const PadQuantize& quantize)
{
    return quantizedFrame(quantize, 0, false);
}

std::uint64_t quantizedEnd(const PadQuantize& quantize, std::uint64_t startClock)
{
    return quantizedFrame(quantize, startClock, true).clock;
}
