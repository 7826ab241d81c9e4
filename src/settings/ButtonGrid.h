#pragma once

#include <QSettings>
#include <QString>
#include <QtGlobal>

#include <vector>

// Conversions between a button number and its group suffix in the preset
// ("column x row", or "row x column" with [Global] landscape on), for a grid
// of the given number of columns. Both read [Global] landscape of
// presetSettings at every call, so they must not be called while another
// group is open on it.
QString buttonGroupName(int button, int columns);
int buttonFromGroupName(const QString& suffix, int columns);

// [Global] landscape of presetSettings, for the two below.
bool presetLandscape();
// The same of another preset's settings.
bool presetLandscape(QSettings& preset);

// The same for a known orientation, reading no settings: for walks over many
// groups, which take [Global] landscape once.
QString buttonGroupName(int button, int columns, bool landscape);
int buttonFromGroupName(const QString& suffix, int columns, bool landscape);
// The button (1 or more) whose press reads the group of that name: "button"
// and the button's own suffix. 0 for any other name, such as button01x02,
// which no press reads.
int buttonOfGroup(const QString& group, int columns, bool landscape);

// The buttons 1 to buttons whose groups the preset holds ("button" and the
// button's own suffix: a group no button reads, such as button01x02, does not
// count), in ascending order. Reads presetSettings' group names and [Global]
// landscape, so its cost grows with the groups written, not with the grid.
std::vector<int> buttonsWithGroups(qint64 buttons, int columns);
// The same two over another preset's settings.
std::vector<int> buttonsWithGroups(QSettings& preset, qint64 buttons, int columns);
QString buttonGroupName(QSettings& preset, int button, int columns);
