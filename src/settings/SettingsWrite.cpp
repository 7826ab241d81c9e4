#include "SettingsWrite.h"

#include "SettingsCodec.h"
#include "SettingsFileCheck.h"
#include "SettingsFileLock.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QTemporaryFile>

#include <cstdio>

namespace {

using KeyValues = QMap<QString, QVariant>;

bool readAll(const QString& path, KeyValues& values)
{
    QSettings settings(path, QSettings::IniFormat);
    chooseSettingsCodec(settings, path);
    if (settings.status() != QSettings::NoError)
        return false;
    for (const QString& key : settings.allKeys())
        values.insert(key, settings.value(key));
    return true;
}

// Unlike QFile::rename, replaces the target, in one step.
bool renameOver(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

QString couldNotWrite(const QString& path)
{
    return "'" + path + "' could not be written (no space left, a read-only disk, or no permission)";
}

} // namespace

// QSettings does not notice every failed write: when the disk fills up (or a
// size limit is hit) part way through, the short write goes unseen and the
// cut-off file is renamed over the good one. So the change is made on a copy
// beside the file, the copy is read back and compared key by key with what
// it must hold, and only a copy that passes is renamed over the file (which
// is atomic, so a kill leaves either the old file or the new one).
QString storeSetting(const QString& path, const QString& key, const QVariant& value)
{
    const QString problem = settingsFileProblem(path);
    if (!problem.isEmpty())
        return "'" + path + "' cannot be read: " + problem;
    if (QFileInfo(path).size() == 0)
        return "'" + path + "' is empty";

    const SettingsFileLock lock(path);
    if (!lock.locked() && lock.error() == QLockFile::LockFailedError)
        return "'" + path + "' is locked by another program";
    if (!lock.locked())
        return "'" + path + "' cannot be locked for writing: its folder cannot be written";

    KeyValues expected;
    QFile original(path);
    if (!readAll(path, expected) || !original.open(QIODevice::ReadOnly))
        return "'" + path + "' cannot be read";
    const QByteArray bytes = original.readAll();
    original.close();
    expected.insert(key, value);

    // Named like QSettings' own temporary files, so that one left by a kill
    // is cleared with theirs (see SettingsFileLock).
    QTemporaryFile copy(path + ".XXXXXX");
    if (!copy.open() || copy.write(bytes) != bytes.size() || !copy.flush())
        return couldNotWrite(path);
    copy.setPermissions(original.permissions());
    copy.close();
    {
        // Written in the encoding it is read in, so a UTF-8 file stays one.
        QSettings settings(copy.fileName(), QSettings::IniFormat);
        chooseSettingsCodec(settings, copy.fileName());
        settings.setValue(key, value);
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return couldNotWrite(path);
    }
    // QSettings keeps what it wrote in a cache of its own, keyed by the path,
    // and would answer a read of the same path from there, cut-off file or
    // not. Under a name it has never seen it reads the disk.
    QTemporaryFile check(path + ".XXXXXX");
    if (!check.open())
        return couldNotWrite(path);
    check.close();
    if (!renameOver(copy.fileName(), check.fileName()))
        return couldNotWrite(path);
    KeyValues written;
    if (!readAll(check.fileName(), written) || written != expected)
        return couldNotWrite(path);
    if (!renameOver(check.fileName(), path))
        return couldNotWrite(path);
    return QString();
}
