// Settings files as a person, a program or an attacker may leave them: every
// file that the check lets through must be read by QSettings without harm, and
// every key of it converted the ways the server converts values.
#include "FuzzHome.h"
#include "SettingsFileCheck.h"

#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

QTemporaryDir* dir = nullptr;
unsigned serial = 0;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    dir = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A new name each time: QSettings keeps files it has read in a cache.
    const QString path = dir->path() + QStringLiteral("/s") + QString::number(serial++) + QStringLiteral(".ini");
    if (!writeWholeFile(path, data, size))
        return 0;
    if (settingsFileProblem(path).isEmpty()) {
        QSettings settings(path, QSettings::IniFormat);
        for (const QString& key : settings.allKeys()) {
            const QVariant value = settings.value(key);
            value.toString();
            value.toInt();
            value.toUInt();
            value.toFloat();
            value.toBool();
        }
    }
    QFile::remove(path);
    return 0;
}
