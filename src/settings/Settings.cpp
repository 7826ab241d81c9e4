/*
 * Defines the shared pointers, null until a run sets them.
 */
#include "Settings.h"

QSettings* mainSettings = nullptr;
QSettings* presetSettings = nullptr;
