#pragma once

#include <QSettings>

// A preset's grid and mode, [Global] columns, rows and usemidi: what the
// start-up, the decoding ahead of a switch, tambrix-render and tambrix-check
// read first of a preset.
struct PresetGrid
{
    int columns;
    int rows;
    bool useMidi;
};

// Reads the three keys in that order, with [Global] open for just that long.
PresetGrid readPresetGrid(QSettings& preset);
