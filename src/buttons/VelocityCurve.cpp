/*
 * Maps curve names to enum values and back through one table, and turns a velocity into a volume
 * factor.
 */
#include "VelocityCurve.h"

#include "Velocity.h"

namespace {

struct NamedCurve
{
    const char* name;
    VelocityCurve curve;
};

// Parsing, naming and listing all read this table, so a curve missing here has no name in any of
// them. velocityGain picks its formula separately, in its switch.
const NamedCurve kCurves[] = {
    {"natural", VelocityCurve::Natural},
    {"linear", VelocityCurve::Linear},
    {"fixed", VelocityCurve::Fixed},
};

} // namespace

// Leaves curve untouched when nothing matches.
bool velocityCurveFromName(const QString& name, VelocityCurve& curve)
{
    for (const NamedCurve& named : kCurves) {
        if (name == QLatin1String(named.name)) {
            curve = named.curve;
            return true;
        }
    }
    return false;
}

QStringList velocityCurveNames()
{
    QStringList names;
    for (const NamedCurve& named : kCurves)
        names << QString::fromLatin1(named.name);
    return names;
}

QString velocityCurveName(VelocityCurve curve)
{
    for (const NamedCurve& named : kCurves)
        if (named.curve == curve)
            return QString::fromLatin1(named.name);
    return QString();
}

float velocityGain(VelocityCurve curve, int velocity)
{
    // In single precision from exact integers: 127 / 127 is exactly 1.
    const float share = static_cast<float>(clampVelocity(velocity)) / static_cast<float>(kFullVelocity);
    // At velocity 64 the share is 64 / 127, about 0.504: Linear gives that, Natural about 0.254.
    switch (curve) {
    case VelocityCurve::Natural:
        return share * share;
    case VelocityCurve::Linear:
        return share;
    case VelocityCurve::Fixed:
        break;
    }
    return 1.0f;
}
