/*
 * Reads a preset's grid size and MIDI switch from its global group, which closes again when the
 * function returns.
 */
#include "PresetGrid.h"

#include "SettingRead.h"
#include "Settings.h"

PresetGrid readPresetGrid(QSettings& preset)
{
    SettingsGroup group(preset, QLatin1String(kGlobalGroup));
    PresetGrid grid;
    grid.columns = readInt(preset, Setting::globalColumns);
    grid.rows = readInt(preset, Setting::globalRows);
    grid.useMidi = readBool(preset, Setting::globalUsemidi);
    return grid;
}
