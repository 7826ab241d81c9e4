#pragma once

#include "SettingsSchema.h"

#include <QSettings>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// A pad's velocity layers: layer 1 is data with velocity and gain, layer N is
// dataN with velocityN and gainN, numbered from 2 without gaps. Layers whose
// ranges are equal are alternates, of which select picks one per hit. The
// loader, the press, the reload and the kit check all read them here, so they
// agree on every key, default and limit.

// The most layers one pad holds: data to data32.
constexpr int kMaxPadLayers = 32;
static_assert(settingKey(Setting::padLayerData).lastNumber == kMaxPadLayers &&
                  settingKey(Setting::padLayerVelocity).lastNumber == kMaxPadLayers &&
                  settingKey(Setting::padLayerGain).lastNumber == kMaxPadLayers,
              "the numbered layer keys end at the last layer");

// A range of velocities, both ends included, within 1..127.
struct VelocityRange
{
    int low = 1;
    int high = 127;

    bool holds(int velocity) const { return velocity >= low && velocity <= high; }
    bool operator==(const VelocityRange& other) const { return low == other.low && high == other.high; }
    bool operator!=(const VelocityRange& other) const { return !(*this == other); }
};

// The default of every velocity key: the whole scale.
inline QString defaultVelocityText()
{
    return QString::fromLatin1(settingKey(Setting::padVelocity).defaultValue);
}

// "LO-HI" with 1 <= LO <= HI <= 127 (spaces around the numbers allowed).
// False, leaving range as it was, for any other text.
bool parseVelocityRange(const QString& text, VelocityRange& range);

struct PadLayer
{
    int number = 1;       // 1 for data, 2 for data2, ...
    QString data;         // as written, before keywords and "!"
    QString velocityText; // as written; defaultVelocityText() when missing
    VelocityRange range;  // the whole scale when the text is no range
    bool rangeValid = true;
    float gain = 1.0f; // multiplies the pad's volume; 0 when it is no number, as volume reads
};

enum class LayerSelect { RoundRobin, Random };

struct PadLayers
{
    std::vector<PadLayer> layers; // empty when data is empty
    LayerSelect select = LayerSelect::RoundRobin;
};

// The key of a layer: ("data", 1) is data, ("data", 2) is data2.
QString layerKey(const char* base, int number);

// Reads the layers of the button group open on settings, given layer 1's data
// as already read, in this order: velocity, gain, then for each further layer
// dataN, velocityN, gainN, until the first dataN that is missing or empty (at
// most kMaxPadLayers), then select (only when there are alternates or further
// layers to choose among). With empty data the pad has no layers and nothing
// more is read.
PadLayers readPadLayers(QSettings& settings, const QString& data);

// The numbers N of the dataN keys among keys that reading never reaches: after
// a missing number, or past kMaxPadLayers. layersRead is what readPadLayers
// found (0 when data is empty).
std::vector<int> unreadLayerNumbers(const QStringList& keys, int layersRead);

// A set of a pad's layers by index into PadLayers::layers, bit i for index i
// (kMaxPadLayers fit), so that choosing a layer allocates nothing.
using LayerSet = std::uint32_t;
static_assert(kMaxPadLayers <= 32, "a LayerSet holds every layer of a pad");

// The layers that answer a velocity: those whose range equals that of the
// first layer, in their order, whose range holds it; in a gap between ranges,
// those of the nearest range below, or above when none lies below, so that a
// hit is never lost. Only layers in usable count (a layer whose sample did
// not load is passed over). Empty when none is usable.
LayerSet layersForVelocity(const std::vector<PadLayer>& layers, int velocity, LayerSet usable);
