#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <memory>

class QSettings;
class PresetSettings;

// A home directory for one fuzzer process: tambrix.ini naming the preset "p"
// (followed by the text given), p/preset.ini and a short tone p/tone.wav, all
// real files read by QSettings and installed as mainSettings and
// presetSettings, the way a run of the server opens them.
class FuzzHome
{
public:
    FuzzHome(const QByteArray& mainIni, const QByteArray& presetIni);
    ~FuzzHome();

    FuzzHome(const FuzzHome&) = delete;
    FuzzHome& operator=(const FuzzHome&) = delete;

    // The home directory and the preset folder, each ending with "/".
    QString home() const;
    QString folder() const;

private:
    QTemporaryDir dir_;
    std::unique_ptr<QSettings> main_;
    std::unique_ptr<PresetSettings> preset_;
};

// The server's log goes to standard output; a fuzzer writes millions of lines
// nobody reads, so they go to /dev/null. libFuzzer reports on standard error.
void silenceConsoleLog();

// A 16-bit mono WAV of `frames` frames of a quiet ramp at 8000 Hz.
QByteArray shortWav(int frames);

// Writes bytes to a file, replacing what was there; false when that failed.
bool writeWholeFile(const QString& path, const uint8_t* data, size_t size);
