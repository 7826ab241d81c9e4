#include "PresetSwitching.h"

// Placeholder until preset switching is built.
bool restartRequested = false;

void changePreset(const QString&) {}
void requestRestart() {}
