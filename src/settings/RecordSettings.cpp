/*
 * Reads [System] of the main settings afresh on each call and turns its text into a folder or
 * format, falling back to the constants below while no settings object exists.
 */
#include "RecordSettings.h"

#include "ConsoleLog.h"
#include "HomeDirectory.h"
#include "SettingRead.h"
#include "Settings.h"

#include <QDir>

namespace {

const QString defaultFolder = QStringLiteral("recordings");
const QString flacName = QStringLiteral("flac");
const QString wavName = QStringLiteral("wav");

} // namespace

QString recordFolder()
{
    QString folder;
    if (mainSettings) {
        SettingsGroup group(*mainSettings, QStringLiteral("System"));
        folder = readText(*mainSettings, Setting::systemRecorddir);
    }
    if (folder.isEmpty())
        folder = defaultFolder;
    // An absolute recorddir passes through unchanged; cleanPath then resolves dots, so "../takes"
    // with the home directory /srv/kit/ gives /srv/takes.
    return QDir::cleanPath(QDir(homeDirectory()).absoluteFilePath(folder));
}

RecordFileFormat recordFormat()
{
    QString name = flacName;
    if (mainSettings) {
        SettingsGroup group(*mainSettings, QStringLiteral("System"));
        name = readText(*mainSettings, Setting::systemRecordformat);
    }
    if (name == wavName)
        return RecordFileFormat::Wav;
    if (name != flacName)
        logMessage("Error: [System] recordformat='" + name + "' is not flac or wav; recording FLAC", true);
    return RecordFileFormat::Flac;
}
