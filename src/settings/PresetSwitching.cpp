#include "PresetSwitching.h"

#include "ConsoleLog.h"
#include "HomeDirectory.h"
#include "PresetLoading.h"
#include "SettingRead.h"
#include "Settings.h"
#include "SettingsWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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
    return readBool(*mainSettings, Setting::serverPresetsync);
}

} // namespace

QString mainSettingsPath()
{
    return homeDirectory() + "tambrix.ini";
}

QString presetFilePath(const QString& name)
{
    return homeDirectory() + name + QDir::separator() + "preset.ini";
}

void changePreset(const QString& name)
{
    if (!staysInsideHome(homeDirectory(), name))
        return;
    // Stored, a name without a preset would make the restart fail and every
    // later start too, until tambrix.ini is mended by hand: one mistyped name
    // from any phone would end the server. The line above this one (the
    // request) shows the name; it is not repeated unescaped here.
    if (!QFileInfo::exists(presetFilePath(name))) {
        logMessage("Preset change refused: that preset does not exist (no preset.ini in its folder)", true);
        return;
    }

    // Read before the file is written: with synchronisation off the running
    // server keeps its preset whatever another program put in the file.
    const bool syncOn = presetSyncOn();
    const QString problem = storeSetting(mainSettingsPath(), settingPath(Setting::presetName), name);
    if (!problem.isEmpty()) {
        logMessage("Error: the preset change was not stored: " + problem, true);
        return;
    }
    if (syncOn)
        requestRestart();
}

void requestRestart()
{
    // The name is on disk already; this takes in the file as it is now,
    // changes another program made to it meanwhile included.
    mainSettings->sync();
    if (!presetSyncOn())
        return;
    logMessage("Restarting...", true);
    restartRequested = true;
    QCoreApplication::quit();
    // The new preset's samples are decoded while this run is torn down and
    // the next one set up, not after: the next run's preload takes them.
    QString next;
    {
        SettingsGroup group(*mainSettings, "Preset");
        next = readText(*mainSettings, Setting::presetName);
    }
    decodePresetAhead(next);
}
