#pragma once

#include "PresetSettings.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// True when the file holds characters beyond ASCII and its bytes are valid
// UTF-8. A file that cannot be read counts as not UTF-8.
bool settingsFileIsUtf8(const QString& path);

// Makes settings read (and write) the file at path as UTF-8 when it holds
// characters beyond ASCII in valid UTF-8, and leaves QSettings' own Latin-1
// reading otherwise. Kit authors type sample names in UTF-8 editors, while a
// file in another encoding must read exactly as it always has. A plain ASCII
// file (one Qt wrote, with escapes) reads the same either way and keeps
// being written with escapes, so it stays ASCII for any other reader.
// Must be called before the first read.
void chooseSettingsCodec(QSettings& settings, const QString& path);

// An ini settings object on path with the codec chosen as above.
std::unique_ptr<QSettings> openSettingsFile(const QString& path);
// The same for a preset's settings.
std::unique_ptr<PresetSettings> openPresetSettingsFile(const QString& path);

// A value as QSettings writes it in an ini file (quotes, escapes, lists, and
// characters beyond ASCII as \x escapes, or as UTF-8 bytes when utf8 is
// set), taken from QSettings' own writer so that it reads back exactly.
// Nothing when it cannot be had (no temporary file).
std::optional<QByteArray> iniEncodedValue(const QVariant& value, bool utf8);
