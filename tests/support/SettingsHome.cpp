/*
 * Writes two ini files into a test home, opens them and points the global settings at them while
 * the object lives.
 */
#include "SettingsHome.h"

#include <QDir>

SettingsHome::SettingsHome(const QString& mainIni, const QString& presetIni, const QString& preset)
    : preset_(preset)
{
    setHomeDirectory(path());
    QDir(path()).mkpath(preset);
    // Keys in mainIni that come before a section header of its own land in [Preset].
    write(QStringLiteral("tambrix.ini"), (QStringLiteral("[Preset]\npreset=") + preset + '\n' + mainIni).toUtf8());
    write(preset + QStringLiteral("/preset.ini"), presetIni.toUtf8());
    main_ = std::make_unique<QSettings>(path() + QStringLiteral("tambrix.ini"), QSettings::IniFormat);
    presetFile_ = std::make_unique<QSettings>(folder() + QStringLiteral("preset.ini"), QSettings::IniFormat);
    mainSettings = main_.get();
    presetSettings = presetFile_.get();
}

SettingsHome::~SettingsHome()
{
    // The QSettings objects are destroyed right after this body, so the globals must not keep
    // pointing at them.
    mainSettings = nullptr;
    presetSettings = nullptr;
}

QString SettingsHome::folder() const
{
    return path() + preset_ + QDir::separator();
}
