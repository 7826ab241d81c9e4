#pragma once

#include "Settings.h"

// The two switches that every press and release reads first, anew at every
// event: [System] developer of the main settings (extra log lines) and
// [Global] usemidi of the preset (MIDI instead of sound).
namespace buttonEvent {

inline bool developerMode()
{
    SettingsGroup group(*mainSettings, QStringLiteral("System"));
    return mainSettings->value(QStringLiteral("developer"), false).toBool();
}

inline bool midiMode()
{
    SettingsGroup group(*presetSettings, QStringLiteral("Global"));
    return presetSettings->value(QStringLiteral("usemidi"), false).toBool();
}

} // namespace buttonEvent
