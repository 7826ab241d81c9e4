#include "PresetSwitching.h"

#include "ConsoleLog.h"
#include "HomeDirectory.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>

bool restartRequested = false;

namespace {

// True when home + name, with its "." and ".." segments resolved, is the home
// directory itself or lies below it. The name comes from any sender on the
// network, so one that climbs out must not become the next preset folder.
// A relative home directory is taken from the working directory first, so
// that "." and ".." in it resolve the same way on both sides.
bool staysInsideHome(const QString& home, const QString& name)
{
    const QDir current = QDir::current();
    const QString root = QDir::cleanPath(current.absoluteFilePath(home));
    const QString target = QDir::cleanPath(current.absoluteFilePath(home + name));
    if (target == root)
        return true;
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return target.startsWith(prefix);
}

bool presetSyncOn()
{
    SettingsGroup group(*mainSettings, "Server");
    return mainSettings->value("presetsync", true).toBool();
}

} // namespace

void changePreset(const QString& name)
{
    if (!staysInsideHome(homeDirectory(), name))
        return;

    {
        SettingsGroup group(*mainSettings, "Preset");
        mainSettings->setValue("preset", name);
    }
    if (presetSyncOn())
        requestRestart();
}

void requestRestart()
{
    // QSettings writes the whole file to a temporary file and renames it over
    // tambrix.ini, so a crash or a full disk never leaves it half written. This
    // also reloads changes another program made to the file meanwhile.
    mainSettings->sync();
    if (!presetSyncOn())
        return;
    logMessage("Restarting...", true);
    restartRequested = true;
    QCoreApplication::quit();
}
