#include "PadDrumKeys.h"

#include "ChokeGroups.h"
#include "SettingRead.h"
#include "Settings.h"
#include "Velocity.h"

#include <cmath>

bool chokeFadeFromSetting(const QVariant& value, float& milliseconds)
{
    bool ok = false;
    const float number = value.toFloat(&ok);
    if (!ok || !std::isfinite(number) || number < 0.0f || number > kMaxChokeFadeMs)
        return false;
    milliseconds = number;
    return true;
}

PadDrumKeys readPadDrumKeys(const QString& padGroup, int velocity)
{
    QVariant curve, fade;
    PadDrumKeys keys;
    // Every curve plays full velocity at 1.0 and a fade matters only for a
    // choke, so a press that needs neither reads only the choke: a key less
    // to read is heard sooner.
    const bool curveNeeded = velocity != kFullVelocity;
    bool fadeNeeded = false;
    {
        SettingsGroup group(*presetSettings, padGroup);
        if (curveNeeded)
            curve = settingValue(*presetSettings, Setting::padVelcurve);
        keys.choke = settingValue(*presetSettings, Setting::padChoke).toString();
        fadeNeeded = !keys.choke.isEmpty();
        if (fadeNeeded)
            fade = settingValue(*presetSettings, Setting::padChokefade);
    }
    // Only a key the pad lacks comes from [Global]: one it holds, even an
    // empty or a wrong one, is the pad's.
    if ((curveNeeded && !curve.isValid()) || (fadeNeeded && !fade.isValid())) {
        SettingsGroup group(*presetSettings, QStringLiteral("Global"));
        if (curveNeeded && !curve.isValid())
            curve = settingValue(*presetSettings, Setting::globalVelcurve);
        if (fadeNeeded && !fade.isValid())
            fade = settingValue(*presetSettings, Setting::globalChokefade);
    }
    // What names no curve, or no fade, means the default; tambrix-check says so.
    VelocityCurve curveNamed = kDefaultVelocityCurve;
    if (!velocityCurveFromName(curve.toString(), curveNamed))
        curveNamed = kDefaultVelocityCurve;
    keys.gain = velocityGain(curveNamed, velocity);
    if (!chokeFadeFromSetting(fade, keys.chokeFadeMs))
        keys.chokeFadeMs = kDefaultChokeFadeMs;
    return keys;
}
