/*
 * Defines the shared settings pointers, null until start-up fills them.
 */
#include "Settings.h"

QSettings* mainSettings = nullptr;
PresetSettings* presetSettings = nullptr;
