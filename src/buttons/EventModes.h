#pragma once

#include "SettingRead.h"
#include "Settings.h"

// The two switches that every press and release reads first, anew at every
// event: [System] developer of the main settings (extra log lines) and
// [Global] usemidi of the preset (MIDI instead of sound).
namespace buttonEvent {

inline bool developerMode()
{
    SettingsGroup group(*mainSettings, QStringLiteral("System"));
    return readBool(*mainSettings, Setting::systemDeveloper);
}

inline bool midiMode()
{
    SettingsGroup group(*presetSettings, QStringLiteral("Global"));
    return readBool(*presetSettings, Setting::globalUsemidi);
}

} // namespace buttonEvent
