#pragma once

#include <QString>
#include <QStringList>

// The folders of the home directory that hold a preset.ini, sorted by name:
// the presets a controller can switch to.
QStringList presetNames(const QString& home);
