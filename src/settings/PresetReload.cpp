#include "PresetReload.h"

#include "ConsoleLog.h"
#include "PresetLoading.h"
#include "Settings.h"
#include "SettingsCodec.h"
#include "SettingsFileCheck.h"

#include <QFileInfo>

PresetReload::PresetReload(const QString& presetPath, int& rows, int& columns, bool useMidi)
    : presetPath_(presetPath)
    , rows_(rows)
    , columns_(columns)
    , useMidi_(useMidi)
    , watcher_([this](const QStringList& changed) { reload(changed); })
{
    watcher_.watch(QStringList{presetPath_} + (useMidi_ ? QStringList() : loadedSamplePaths()));
}

void PresetReload::reload(const QStringList& changed)
{
    // An editor that truncates first and writes after leaves an empty file
    // for a moment; the next change brings the rest.
    const QString problem = settingsFileProblem(presetPath_);
    if (!problem.isEmpty() || QFileInfo(presetPath_).size() == 0) {
        logMessage("Preset file changed but cannot be read yet" + (problem.isEmpty() ? QString() : ": " + problem) +
                   "; the settings read before stay");
        return;
    }
    logMessage("Reloading the preset after a change of: " + changed.join(", "));
    chooseSettingsCodec(*presetSettings, presetPath_);
    presetSettings->sync();
    {
        SettingsGroup group(*presetSettings, QStringLiteral("Global"));
        columns_ = presetSettings->value(QStringLiteral("columns"), 5).toInt();
        rows_ = presetSettings->value(QStringLiteral("rows"), 7).toInt();
    }
    if (!useMidi_)
        reloadChangedSounds(rows_, columns_);
    watcher_.watch(QStringList{presetPath_} + (useMidi_ ? QStringList() : loadedSamplePaths()));
    if (reloaded_)
        reloaded_();
}

bool autoreloadEnabled()
{
    SettingsGroup group(*mainSettings, QStringLiteral("System"));
    return mainSettings->value(QStringLiteral("autoreload"), true).toBool();
}
