#pragma once

#include <QString>

// Set just before a preset change quits the event loop; the run loop then
// starts over with the new preset. Nothing sets it back.
extern bool restartRequested;

// Stores the preset name in the main settings and restarts when [Server]
// presetsync says so. A name that leads outside the home directory is refused.
void changePreset(const QString& name);

// Writes the main settings to disk and, if presetsync is still on after the
// file was read back, logs "Restarting..." and quits the event loop.
void requestRestart();
