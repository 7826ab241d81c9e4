#pragma once

#include "SettingsSchema.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

// Reads of one schema row on a settings object whose group the caller has
// opened (SettingsGroup), so that every read keeps its place and its order.
// Each helper converts as QSettings::value with the row's default and then the
// QVariant conversion of its name would: a missing key gives the default, a
// present one (even empty) its own conversion.

// The key of a row; numbered rows give key followed by number (data2).
QString settingName(Setting id);
QString settingName(Setting id, int number);
// "Group/key", as a file of its own is written without opening the group.
QString settingPath(Setting id);

// The value as written, invalid when the key is missing: for readers that
// tell a missing key from a present one.
QVariant settingValue(const QSettings& settings, Setting id);
QVariant settingValue(const QSettings& settings, Setting id, int number);
// A [Keyword] value by its name.
QVariant keywordValue(const QSettings& settings, const QString& name);

// The value, or the row's default when the key is missing.
QVariant settingOrDefault(const QSettings& settings, Setting id);
QVariant settingOrDefault(const QSettings& settings, Setting id, int number);

QString readText(const QSettings& settings, Setting id);
bool readBool(const QSettings& settings, Setting id);
int readInt(const QSettings& settings, Setting id);
unsigned int readUInt(const QSettings& settings, Setting id);
float readFloat(const QSettings& settings, Setting id);

bool settingPresent(const QSettings& settings, Setting id);

// The row a key of a group reads, by the name written in the file: for a
// pad, group is any button group ("button2x3"); numbered keys match only as
// the server spells their number (data7, not data07). Null when no row.
const SettingKey* findSetting(SettingFile file, const QString& group, const QString& key);

// The words of a row that takes words (action, loop, ...), in their order.
QStringList settingWords(Setting id);
