/*
 * Picks the text codec of an ini file from its bytes, and has QSettings itself encode single
 * values. Both open functions go through one template, which sets the codec before handing the
 * object out. Encoding writes the value to a scratch ini file and reads its raw line back.
 */
#include "SettingsCodec.h"

#include "SettingsFileCheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QTextCodec>

#include <algorithm>

bool settingsFileIsUtf8(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.read(kMaxSettingsFileBytes);
    const bool ascii = std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return (c & 0x80) == 0; });
    // An empty file ends here too, since all_of is true for no bytes.
    if (ascii)
        return false;
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state;
    // Bytes C3 A9 pass, while a lone E9 before a plain letter counts as invalid.
    utf8->toUnicode(bytes.constData(), bytes.size(), &state);
    // A sequence cut off at the end of the file is left pending, not counted.
    return state.invalidChars == 0 && state.remainingChars == 0;
}

void chooseSettingsCodec(QSettings& settings, const QString& path)
{
    if (settingsFileIsUtf8(path))
        settings.setIniCodec("UTF-8");
}

namespace {

template<class Settings> std::unique_ptr<Settings> openIniFile(const QString& path)
{
    auto settings = std::make_unique<Settings>(path, QSettings::IniFormat);
    chooseSettingsCodec(*settings, path);
    return settings;
}

} // namespace

std::unique_ptr<QSettings> openSettingsFile(const QString& path)
{
    return openIniFile<QSettings>(path);
}

std::unique_ptr<PresetSettings> openPresetSettingsFile(const QString& path)
{
    return openIniFile<PresetSettings>(path);
}

std::optional<QByteArray> iniEncodedValue(const QVariant& value, bool utf8)
{
    QTemporaryFile scratch(QDir::tempPath() + QStringLiteral("/tambrix-value-XXXXXX.ini"));
    if (!scratch.open())
        return std::nullopt;
    // Closing keeps the file on disk until scratch is destroyed, so QSettings can open it by name.
    scratch.close();
    {
        QSettings settings(scratch.fileName(), QSettings::IniFormat);
        if (utf8)
            settings.setIniCodec("UTF-8");
        settings.setValue(QStringLiteral("g/v"), value);
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return std::nullopt;
    }
    QFile file(scratch.fileName());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The value 5 under g/v was written as v=5, so 5 is returned.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("v="))
            return QByteArray(line.constData() + 2, line.size() - 2);
    return std::nullopt;
}
