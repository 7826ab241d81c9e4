#pragma once

// The settings objects and the home directory this installs.
#include "HomeDirectory.h"
#include "Settings.h"
#include "TestHome.h"

#include <QByteArray>
#include <QSettings>
#include <QString>

#include <memory>
#include <optional>
#include <set>

// A test home for code that reads the settings in-process: tambrix.ini
// (naming the preset, followed by the text given) and the preset's
// preset.ini are written as real ini text, opened with QSettings the way the
// run loop opens them and installed as mainSettings and presetSettings, and
// the home directory is set to this one. The installation goes with the
// object.
class SettingsHome : public TestHome
{
public:
    SettingsHome(const QString& mainIni, const QString& presetIni, const QString& preset = QStringLiteral("p"));
    ~SettingsHome();

    // The preset folder, ending with the separator.
    QString folder() const;
    // Saves the preset as `before` with its first `from` replaced by `to`,
    // takes the file into presetSettings, and gives the pad groups whose text
    // the save changed (as a reload on save finds them); nothing, and no
    // save, when `before` holds no `from`, and nothing when the change cannot
    // be cut into groups.
    std::optional<std::set<QString>> savePresetReplacing(const QByteArray& before, const QByteArray& from,
                                                         const QByteArray& to);

private:
    QString preset_;
    std::unique_ptr<QSettings> main_;
    std::unique_ptr<PresetSettings> presetFile_;
};
