#include "SettingsWrite.h"

#include "SettingsFileCheck.h"
#include "SettingsFileLock.h"

#include <QFileInfo>
#include <QSettings>

QString storeSetting(const QString& path, const QString& key, const QVariant& value)
{
    const QString problem = settingsFileProblem(path);
    if (!problem.isEmpty())
        return "'" + path + "' cannot be read: " + problem;
    if (QFileInfo(path).size() == 0)
        return "'" + path + "' is empty";
    {
        const SettingsFileLock lock(path);
        if (!lock.locked())
            return "'" + path + "' is locked by another program";
    }
    QSettings settings(path, QSettings::IniFormat);
    // Write a temporary file and rename it over the old one, never in place,
    // so that the file is never left half written.
    settings.setAtomicSyncRequired(true);
    settings.setValue(key, value);
    settings.sync();
    switch (settings.status()) {
    case QSettings::NoError:
        return QString();
    case QSettings::FormatError:
        return "'" + path + "' could not be read back as an ini file";
    case QSettings::AccessError:
    default:
        return "'" + path + "' could not be written (no space left, a read-only disk, or no permission)";
    }
}
