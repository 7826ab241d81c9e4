#pragma once

#include <QString>
#include <QVariant>

// Writes one key (such as "Preset/preset") into an ini file on disk and keeps
// every other key the file holds. Returns an empty string on success, or why
// nothing was written.
//
// Where the file holds the key's line once in its group, that line alone
// changes and the rest of the file (comments, order, blank lines, line ends)
// stays byte for byte. QSettings' writer, which writes the whole file anew
// from its keys, is used when there is no such line: the group or the key is
// not in the file, the key is there twice, its line is continued with a
// backslash, the file has CR-only line ends, or the changed file does not read
// back as it must.
//
// A file that has vanished or been emptied (its folder removed, a crash
// mid-write) would come back holding that one key, the rest of the
// installation's settings lost: such a write is refused instead. The file's
// lock is taken first (SettingsFileLock), so a lock left by an interrupted
// write cannot stall it, and every write is made on a copy that is read back
// and compared key by key before it replaces the file, so a failed write
// (disk full, read-only file system) is reported and leaves the file as it
// was.
QString storeSetting(const QString& path, const QString& key, const QVariant& value);

// The same checked write for a preset.ini, which its author keeps in order
// and comments: only the line of key in [group] changes (every line of it,
// when the file has it more than once), or one line key=value is added after
// the group's last key, or the group is added at the end. Every other byte
// of the file stays as it was. group, key and value must be plain words
// (letters, digits, "-", "_", "."), which need no quoting in an ini file.
QString storeSettingLine(const QString& path, const QString& group, const QString& key, const QString& value);
