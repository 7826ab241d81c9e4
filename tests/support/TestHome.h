#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A home directory of its own for one test: tambrix.ini, preset folders and
// samples are written into a temporary directory that goes with the object.
// SettingsHome builds on it for the code that reads the settings in-process.
class TestHome
{
public:
    TestHome();

    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    // The directory as the server prints it, with its trailing separator.
    QString path() const;
    // Writes text to a file below the home directory, making folders on the way.
    void write(const QString& relativePath, const QByteArray& text) const;
    // Writes text over a file and dates it a minute ahead, so that settings
    // already read from it see a new file however quickly it came.
    void rewrite(const QString& relativePath, const QByteArray& text) const;
    // A short mono 16-bit WAV file, enough for the sound engine to load and play.
    void writeSample(const QString& relativePath) const;
    // A 440 Hz sine of the given length made by sox, for tests that hear or
    // time the sound; false when sox failed.
    bool makeSample(const QString& relativePath, double seconds = 2.0) const;
    // The bytes of a file below the home directory, empty if there is none.
    QByteArray read(const QString& relativePath) const;
    // [Preset] preset as the file on disk holds it now.
    QString storedPreset() const;

private:
    QTemporaryDir directory_;
};
