#pragma once

#include "HomeDirectory.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A home directory of its own for one test: tambrix.ini (naming the preset,
// followed by the text given) and the preset's preset.ini are written as real
// ini text and opened with QSettings, the way the run loop opens them, and
// installed as mainSettings and presetSettings.
class TestHome
{
public:
    TestHome(const QString& mainIni, const QString& presetIni, const QString& preset = QStringLiteral("p"))
        : preset_(preset)
    {
        home_ = dir_.path() + QDir::separator();
        setHomeDirectory(home_);
        QDir(dir_.path()).mkpath(preset);
        write(QStringLiteral("tambrix.ini"), QStringLiteral("[Preset]\npreset=") + preset + QStringLiteral("\n") + mainIni);
        write(preset + QStringLiteral("/preset.ini"), presetIni);
        main_ = std::make_unique<QSettings>(home_ + QStringLiteral("tambrix.ini"), QSettings::IniFormat);
        preset_settings_ = std::make_unique<QSettings>(folder() + QStringLiteral("preset.ini"), QSettings::IniFormat);
        mainSettings = main_.get();
        presetSettings = preset_settings_.get();
    }

    ~TestHome()
    {
        mainSettings = nullptr;
        presetSettings = nullptr;
    }

    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    // The home directory, ending with the separator.
    const QString& home() const { return home_; }
    // The preset folder, ending with the separator.
    QString folder() const { return home_ + preset_ + QDir::separator(); }

    void write(const QString& relativePath, const QString& text) const
    {
        const QString path = home_ + relativePath;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text.toUtf8());
    }

    // A sine sample made by sox; returns false when sox failed.
    bool makeSample(const QString& relativePath, double seconds = 2.0) const
    {
        const QString path = home_ + relativePath;
        QDir().mkpath(QFileInfo(path).path());
        return QProcess::execute(QStringLiteral("sox"),
                                 {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"),
                                  QStringLiteral("-b"), QStringLiteral("16"), path, QStringLiteral("synth"),
                                  QString::number(seconds), QStringLiteral("sine"), QStringLiteral("440"),
                                  QStringLiteral("vol"), QStringLiteral("0.5")}) == 0;
    }

private:
    QTemporaryDir dir_;
    QString home_;
    QString preset_;
    std::unique_ptr<QSettings> main_;
    std::unique_ptr<QSettings> preset_settings_;
};
