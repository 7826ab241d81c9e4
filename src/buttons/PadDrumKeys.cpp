#include "PadDrumKeys.h"

#include "ChokeGroups.h"
#include "SettingRead.h"
#include "Settings.h"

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

PadDrumKeys readPadDrumKeys(const QString& padGroup)
{
    QVariant curve, fade;
    PadDrumKeys keys;
    bool fadeNeeded = false;
    {
        SettingsGroup group(*presetSettings, padGroup);
        curve = settingValue(*presetSettings, Setting::padVelcurve);
        keys.choke = settingValue(*presetSettings, Setting::padChoke).toString();
        fadeNeeded = !keys.choke.isEmpty();
        if (fadeNeeded)
            fade = settingValue(*presetSettings, Setting::padChokefade);
    }
    // Only a key the pad lacks comes from [Global]: one it holds, even an
    // empty or a wrong one, is the pad's.
    if (!curve.isValid() || (fadeNeeded && !fade.isValid())) {
        SettingsGroup group(*presetSettings, QStringLiteral("Global"));
        if (!curve.isValid())
            curve = settingValue(*presetSettings, Setting::globalVelcurve);
        if (fadeNeeded && !fade.isValid())
            fade = settingValue(*presetSettings, Setting::globalChokefade);
    }
    // What names no curve, or no fade, means the default; tambrix-check says so.
    if (!velocityCurveFromName(curve.toString(), keys.curve))
        keys.curve = kDefaultVelocityCurve;
    if (!chokeFadeFromSetting(fade, keys.chokeFadeMs))
        keys.chokeFadeMs = kDefaultChokeFadeMs;
    return keys;
}
