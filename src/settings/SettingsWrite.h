#pragma once

#include <QString>
#include <QVariant>

// Writes one key (such as "Preset/preset") into an ini file on disk and keeps
// every other key the file holds. Returns an empty string on success, or why
// nothing was written.
//
// QSettings writes a file anew from what it reads there at that moment plus
// the changed key. So a file that has vanished or been emptied (its folder
// removed, a crash mid-write) would come back holding that one key, the rest
// of the installation's settings lost: such a write is refused instead. The
// file's lock is taken first (SettingsFileLock), so a lock left by an
// interrupted write cannot stall it, and a failed write (disk full, read-only
// file system) is reported, as QSettings::status() sees it.
QString storeSetting(const QString& path, const QString& key, const QVariant& value);

// The same checked write for a preset.ini, which its author keeps in order
// and comments: only the line of key in [group] changes (every line of it,
// when the file has it more than once), or one line key=value is added after
// the group's last key, or the group is added at the end. Every other byte
// of the file stays as it was. group, key and value must be plain words
// (letters, digits, "-", "_", "."), which need no quoting in an ini file.
QString storeSettingLine(const QString& path, const QString& group, const QString& key, const QString& value);
