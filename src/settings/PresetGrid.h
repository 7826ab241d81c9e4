#pragma once

#include "SettingsSchema.h"

#include <QSettings>

// A preset's grid and mode, [Global] columns, rows and usemidi: what the
// start-up, the decoding ahead of a switch, tambrix-render and tambrix-check
// read first of a preset.
struct PresetGrid
{
    int columns = settingDefaultInt(Setting::globalColumns);
    int rows = settingDefaultInt(Setting::globalRows);
    bool useMidi = false;
};

// Reads the three keys in that order, with [Global] open for just that long.
PresetGrid readPresetGrid(QSettings& preset);
