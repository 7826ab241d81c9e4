#pragma once

#include <QString>

// Conversions between a button number and its group suffix in the preset
// ("column x row", or "row x column" with [Global] landscape on), for a grid
// of the given number of columns. Both read [Global] landscape of
// presetSettings at every call, so they must not be called while another
// group is open on it.
QString buttonGroupName(int button, int columns);
int buttonFromGroupName(const QString& suffix, int columns);
