#include "SettingsFileLock.h"

#include "ConsoleLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// A live writer holds the lock for the few milliseconds of one write.
constexpr int waitForLiveWriterMs = 2000;

} // namespace

SettingsFileLock::SettingsFileLock(const QString& settingsPath)
    : lock_(settingsPath + ".lock")
{
    // A lock that is there before we take it and yet is ours at once belonged
    // to a writer that has ended without finishing: QLockFile takes over the
    // lock of an owner that is no longer running.
    const bool lockWasThere = QFileInfo::exists(settingsPath + ".lock");
    bool interrupted = false;
    if (lock_.tryLock(0)) {
        interrupted = lockWasThere;
    } else if (lock_.error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString application;
        // A lock that names no owner was left by a writer killed between
        // creating it and writing its own name into it.
        if (!lock_.getLockInfo(&pid, &host, &application) && lock_.removeStaleLockFile()) {
            logMessage("Removed the stale lock file '" + settingsPath + ".lock' of an interrupted settings write",
                       true);
            interrupted = true;
        }
        if (!lock_.tryLock(waitForLiveWriterMs))
            return;
    }
    // Only an interrupted write leaves a temporary file (a finished one has
    // renamed it), so only then are files of that shape removed: a file the
    // user named so on purpose is safe otherwise.
    if (interrupted)
        removeLeftoverTemporaryFiles(settingsPath);
}

void SettingsFileLock::removeLeftoverTemporaryFiles(const QString& settingsPath)
{
    const QFileInfo settings(settingsPath);
    // QSettings' own (name.XXXXXX), and those of the copy that storeSetting
    // writes through QSettings (name.XXXXXX.XXXXXX, name.XXXXXX.lock).
    const QRegularExpression temporaryName("^" + QRegularExpression::escape(settings.fileName()) +
                                           "\\.[A-Za-z0-9]{6}(\\.[A-Za-z0-9]{6}|\\.lock)?$");
    const QFileInfoList candidates =
        settings.dir().entryInfoList({settings.fileName() + ".??????*"}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& candidate : candidates) {
        if (!temporaryName.match(candidate.fileName()).hasMatch())
            continue;
        if (QFile::remove(candidate.filePath()))
            logMessage("Removed '" + candidate.filePath() + "', left by an interrupted settings write", true);
    }
}
