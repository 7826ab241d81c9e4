/*
 * Reads a pad's velocity layers from its open settings group and picks those that answer a hit.
 * readPadLayers() walks the numbered keys up to the first gap and gives each layer its range;
 * layersForVelocity() then works on the ranges alone. Its result is a set of indexes, not layer
 * numbers: bit 0 stands for layer 1.
 */
#include "PadLayers.h"
#include "SettingRead.h"

#include <QRegularExpression>

#include <algorithm>

bool parseVelocityRange(const QString& text, VelocityRange& range)
{
    // Three digits at most, so toInt() cannot overflow.
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{1,3})\\s*-\\s*(\\d{1,3})\\s*$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return false;
    const int low = match.captured(1).toInt();
    const int high = match.captured(2).toInt();
    if (low < 1 || high > 127 || low > high)
        return false;
    range = VelocityRange{low, high};
    return true;
}

QString layerKey(const char* base, int number)
{
    const QString key = QString::fromLatin1(base);
    return number == 1 ? key : key + QString::number(number);
}

namespace {

// Layer 1's keys are the pad's own (velocity), the others numbered (velocity2).
QVariant layerSetting(const QSettings& settings, Setting first, Setting numbered, int number)
{
    return number == 1 ? settingOrDefault(settings, first) : settingOrDefault(settings, numbered, number);
}

PadLayer readLayer(QSettings& settings, int number, const QString& data)
{
    PadLayer layer;
    layer.number = number;
    layer.data = data;
    const QVariant velocity = layerSetting(settings, Setting::padVelocity, Setting::padLayerVelocity, number);
    layer.velocityText = velocity.toString();
    // When parsing fails the range keeps its default of 1 to 127, so the layer still answers any
    // velocity; rangeValid keeps the failure known.
    layer.rangeValid = parseVelocityRange(layer.velocityText, layer.range);
    layer.gain = layerSetting(settings, Setting::padGain, Setting::padLayerGain, number).toFloat();
    return layer;
}

} // namespace

PadLayers readPadLayers(QSettings& settings, const QString& data)
{
    PadLayers pad;
    if (data.isEmpty())
        return pad;
    pad.layers.push_back(readLayer(settings, 1, data));
    for (int number = 2; number <= kMaxPadLayers; ++number) {
        const QString more = settingOrDefault(settings, Setting::padLayerData, number).toString();
        // With data, data2 and data4 the walk stops at 3 and the pad has two layers;
        // unreadLayerNumbers() then reports 4.
        if (more.isEmpty())
            break;
        pad.layers.push_back(readLayer(settings, number, more));
    }
    // A single layer leaves nothing to choose, so select is not read. Any text other than "random"
    // means round robin.
    if (pad.layers.size() > 1)
        pad.select = readText(settings, Setting::padSelect) == QLatin1String("random") ? LayerSelect::Random
                                                                                       : LayerSelect::RoundRobin;
    return pad;
}

std::vector<int> unreadLayerNumbers(const QStringList& keys, int layersRead)
{
    // Nine digits at most always fit an int, and a leading zero is no layer key.
    static const QRegularExpression numbered(QStringLiteral("^data([1-9]\\d{0,8})$"));
    std::vector<int> numbers;
    for (const QString& key : keys) {
        const QRegularExpressionMatch match = numbered.match(key);
        if (!match.hasMatch())
            continue;
        const int number = match.captured(1).toInt();
        // data1 is passed over even when no layer was read, as layer 1's key is plain data.
        if (number >= 2 && number > layersRead)
            numbers.push_back(number);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

LayerSet layersForVelocity(const std::vector<PadLayer>& layers, int velocity, LayerSet usable)
{
    // Keeps every shift below within the 32 bits of a LayerSet.
    const std::size_t count = std::min<std::size_t>(layers.size(), kMaxPadLayers);
    const auto isUsable = [usable](std::size_t i) { return (usable >> i) & 1u; };
    const VelocityRange* chosen = nullptr;
    for (std::size_t i = 0; i < count && !chosen; ++i)
        if (isUsable(i) && layers[i].range.holds(velocity))
            chosen = &layers[i].range;
    if (!chosen) {
        // In a gap: the range that ends nearest below, or else the one that
        // starts nearest above.
        const VelocityRange* below = nullptr;
        const VelocityRange* above = nullptr;
        for (std::size_t i = 0; i < count; ++i) {
            if (!isUsable(i))
                continue;
            const VelocityRange& range = layers[i].range;
            if (range.high < velocity && (!below || range.high > below->high))
                below = &range;
            if (range.low > velocity && (!above || range.low < above->low))
                above = &range;
        }
        // Below wins however near the range above is: with 1-40 and 80-127, velocity 79 plays
        // 1-40.
        chosen = below ? below : above;
    }
    LayerSet alternates = 0;
    // Only equal ranges are alternates, not overlapping ones: with 1-127 before 60-127, velocity
    // 100 plays just the first.
    for (std::size_t i = 0; chosen && i < count; ++i)
        if (isUsable(i) && layers[i].range == *chosen)
            alternates |= LayerSet(1) << i;
    return alternates;
}
