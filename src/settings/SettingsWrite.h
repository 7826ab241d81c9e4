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
