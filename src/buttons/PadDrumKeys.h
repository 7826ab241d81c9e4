#pragma once

#include "VelocityCurve.h"

#include <QString>
#include <QVariant>

// The keys that make a "play" pad a drum: how its velocity sounds and which
// pads it chokes. velcurve and chokefade may also be set in [Global] for the
// whole preset; a pad's own value comes first.
struct PadDrumKeys
{
    // What the velocity makes of the pad's volume: a factor, 1.0 at full
    // velocity.
    float gain = 1.0f;
    // The choke group; empty for none.
    QString choke;
    float chokeFadeMs = 0.0f;
};

// Reads what a press at `velocity` needs of the pad group (the choke; the
// curve below full velocity; the fade for a choke), then [Global] for what
// of that the pad leaves out. The fade of a pad without a choke is the
// default, whatever is written. Called with no group open; opens and closes
// the groups itself.
PadDrumKeys readPadDrumKeys(const QString& padGroup, int velocity);

// A chokefade value as written: a number of milliseconds from 0 up to the
// longest fade. False for anything else, which then means the default.
bool chokeFadeFromSetting(const QVariant& value, float& milliseconds);
