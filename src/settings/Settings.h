#pragma once

#include "PresetSettings.h"

#include <QSettings>
#include <QString>

// The two settings objects of the current run. They are owned by the run loop,
// which creates them at start-up and destroys them at teardown; everyone else
// only reads (and preset switching writes) through these pointers.
extern QSettings* mainSettings;
extern PresetSettings* presetSettings;

// Opens a group for the lifetime of the guard. The settings objects are shared
// by every part of the server, and a group left open by an early return would
// shift every later read on that object, so groups are only opened this way.
class SettingsGroup
{
public:
    SettingsGroup(QSettings& settings, const QString& group)
        : settings_(settings)
    {
        settings_.beginGroup(group);
    }
    ~SettingsGroup() { settings_.endGroup(); }

    SettingsGroup(const SettingsGroup&) = delete;
    SettingsGroup& operator=(const SettingsGroup&) = delete;

private:
    QSettings& settings_;
};
