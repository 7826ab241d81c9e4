/*
 * Builds a throwaway home in a temporary directory for a fuzz target: two ini files and a tone,
 * with the global settings pointers aimed at them for the life of the object. The free functions
 * supply the WAV bytes, quiet stdout and store raw input as a file.
 */
#include "FuzzHome.h"

#include "HomeDirectory.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <fcntl.h>
#include <unistd.h>

namespace {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

// Appends the low bytes first, as WAV headers need: 8000 in 4 bytes becomes 40 1F 00 00.
void put(QByteArray& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

} // namespace

FuzzHome::FuzzHome(const QByteArray& mainIni, const QByteArray& presetIni)
{
    QDir(dir_.path()).mkpath(QStringLiteral("p"));
    // mainIni must open with a section header of its own, or its first keys would fall under
    // [Preset].
    writeFile(home() + QStringLiteral("tambrix.ini"), "[Preset]\npreset=p\n" + mainIni);
    writeFile(folder() + QStringLiteral("preset.ini"), presetIni);
    writeFile(folder() + QStringLiteral("tone.wav"), shortWav(800));
    setHomeDirectory(home());
    main_ = std::make_unique<QSettings>(home() + QStringLiteral("tambrix.ini"), QSettings::IniFormat);
    preset_ = std::make_unique<PresetSettings>(folder() + QStringLiteral("preset.ini"), QSettings::IniFormat);
    mainSettings = main_.get();
    presetSettings = preset_.get();
}

FuzzHome::~FuzzHome()
{
    // The globals only borrow what main_ and preset_ own, so they are cleared before those members
    // are destroyed.
    mainSettings = nullptr;
    presetSettings = nullptr;
}

QString FuzzHome::home() const
{
    return dir_.path() + QLatin1Char('/');
}

QString FuzzHome::folder() const
{
    return home() + QStringLiteral("p/");
}

void silenceConsoleLog()
{
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
}

QByteArray shortWav(int frames)
{
    QByteArray wav("RIFF");
    // The 36 covers "WAVE" (4), the fmt chunk (24) and the data chunk's header (8); 800 frames
    // give 1636.
    put(wav, 36 + 2 * uint32_t(frames), 4);
    wav.append("WAVEfmt ");
    put(wav, 16, 4);
    put(wav, 1, 2);     // PCM
    put(wav, 1, 2);     // mono
    put(wav, 8000, 4);  // rate
    put(wav, 16000, 4); // bytes a second
    put(wav, 2, 2);     // block
    put(wav, 16, 2);    // bits
    wav.append("data");
    put(wav, 2 * uint32_t(frames), 4);
    // A ramp from -4000 to 3960, repeating every 200 frames; -4000 is stored as 60 F0.
    for (int i = 0; i < frames; ++i)
        put(wav, uint32_t(int16_t((i % 200) * 40 - 4000)) & 0xFFFF, 2);
    return wav;
}

bool writeWholeFile(const QString& path, const uint8_t* data, size_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size);
}
