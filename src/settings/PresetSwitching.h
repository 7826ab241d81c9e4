#pragma once

#include <QString>

// Set just before a preset change quits the event loop; the run loop then
// starts over with the new preset. Nothing sets it back.
extern bool restartRequested;

// tambrix.ini of the home directory, and the preset.ini of a preset name.
QString mainSettingsPath();
QString presetFilePath(const QString& name);

// Stores the preset name in tambrix.ini and restarts when [Server] presetsync
// says so. Refused, with the server playing on: a name that leads outside the
// home directory (silently), a name whose folder holds no preset.ini, and a
// name that cannot be stored (each with a line saying why).
void changePreset(const QString& name);

// Takes in tambrix.ini as the disk holds it and, if presetsync is still on,
// logs "Restarting..." and quits the event loop.
void requestRestart();
