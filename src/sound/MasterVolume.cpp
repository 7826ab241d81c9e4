/*
 * Reads the master gain from a setting: a missing value keeps the default and stays valid, while
 * refused text keeps it but clears valid.
 */
#include "MasterVolume.h"

#include <cmath>

MasterVolumeSetting masterVolumeFromSetting(const QVariant& value)
{
    MasterVolumeSetting setting;
    if (!value.isValid())
        return setting;
    bool converts = false;
    const float volume = value.toString().trimmed().toFloat(&converts);
    if (!converts || !std::isfinite(volume) || volume < 0.0f || volume > MasterVolumeSetting::kMaximum) {
        setting.valid = false;
        return setting;
    }
    setting.volume = volume;
    return setting;
}
