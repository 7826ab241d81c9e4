/*
 * Writes both ini files into the temporary home, opens them and points the global settings
 * pointers at the results; savePresetReplacing then edits the preset on disk and reloads it
 * through the same object.
 */
#include "SettingsHome.h"

#include "PresetSections.h"

#include <QDir>

SettingsHome::SettingsHome(const QString& mainIni, const QString& presetIni, const QString& preset)
    : preset_(preset)
{
    setHomeDirectory(path());
    QDir(path()).mkpath(preset);
    // mainIni continues the [Preset] section, so keys ahead of its first own header land in that
    // group.
    write(QStringLiteral("tambrix.ini"), (QStringLiteral("[Preset]\npreset=") + preset + '\n' + mainIni).toUtf8());
    write(preset + QStringLiteral("/preset.ini"), presetIni.toUtf8());
    main_ = std::make_unique<QSettings>(path() + QStringLiteral("tambrix.ini"), QSettings::IniFormat);
    presetFile_ = std::make_unique<PresetSettings>(folder() + QStringLiteral("preset.ini"), QSettings::IniFormat);
    mainSettings = main_.get();
    presetSettings = presetFile_.get();
}

SettingsHome::~SettingsHome()
{
    // Members are destroyed after this body, so the globals are cleared while their objects still
    // exist.
    mainSettings = nullptr;
    presetSettings = nullptr;
}

QString SettingsHome::folder() const
{
    return path() + preset_ + QDir::separator();
}

std::optional<std::set<QString>> SettingsHome::savePresetReplacing(const QByteArray& before, const QByteArray& from,
                                                                   const QByteArray& to)
{
    const int at = before.indexOf(from);
    if (at < 0)
        return std::nullopt;
    QByteArray after = before;
    after.replace(at, from.size(), to);
    // rewrite() dates the file ahead, so sync() notices the change even right after an earlier
    // write.
    rewrite(preset_ + QStringLiteral("/preset.ini"), after);
    presetSettings->sync();
    const std::optional<PresetSections> was = cutIntoSections(before);
    const std::optional<PresetSections> is = cutIntoSections(after);
    return was && is ? changedButtonGroups(*was, *is) : std::nullopt;
}
