#pragma once

#include <QString>
#include <QStringList>

// How a pad's velocity becomes its gain, which multiplies the pad's volume.
// At full velocity every curve gives exactly 1.0, so a press that carries no
// velocity sounds as it always did.
enum class VelocityCurve {
    // (velocity / 127)^2, the square law of General MIDI synthesisers: half
    // the velocity plays a quarter of the level (12 dB down), so loudness
    // follows the stick as on a drum, and a ghost note stays quiet.
    Natural,
    // velocity / 127.
    Linear,
    // 1.0 whatever the velocity.
    Fixed,
};

// The curve of a pad or [Global] that names none or names no curve (the key,
// velcurve, is a row of the settings schema).
constexpr VelocityCurve kDefaultVelocityCurve = VelocityCurve::Natural;

// The curve a value names: "natural", "linear" or "fixed", compared whole and
// case-sensitively. False for anything else, which then means the default.
bool velocityCurveFromName(const QString& name, VelocityCurve& curve);
// The names, for messages.
QStringList velocityCurveNames();
QString velocityCurveName(VelocityCurve curve);

// velocity is brought into 1 to 127 first.
float velocityGain(VelocityCurve curve, int velocity);
