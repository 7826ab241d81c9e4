#pragma once

#include "VelocityCurve.h"

#include <QString>
#include <QVariant>

// The keys that make a "play" pad a drum: how its velocity sounds and which
// pads it chokes. velcurve and chokefade may also be set in [Global] for the
// whole preset; a pad's own value comes first.
struct PadDrumKeys
{
    VelocityCurve curve = kDefaultVelocityCurve;
    // The choke group; empty for none.
    QString choke;
    float chokeFadeMs = 0.0f;

    // What a press at `velocity` makes of the pad's volume: a factor, 1.0 at
    // full velocity.
    float gain(int velocity) const { return velocityGain(curve, velocity); }
};

// Reads the pad group's velcurve, choke and, for a pad with a choke,
// chokefade, then [Global] for what of them the pad leaves out. The fade of a
// pad without a choke is the default, whatever is written. Called with no
// group open; opens and closes the groups itself.
PadDrumKeys readPadDrumKeys(const QString& padGroup);

// A chokefade value as written: a number of milliseconds from 0 up to the
// longest fade. False for anything else, which then means the default.
bool chokeFadeFromSetting(const QVariant& value, float& milliseconds);
