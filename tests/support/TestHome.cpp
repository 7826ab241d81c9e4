/*
 * Keeps a temporary directory as a home and fills it with text and audio files. Paths are taken
 * relative to path(), whose trailing separator lets them be appended directly. Failed writes
 * throw, while makeSample reports failure by its result.
 */
#include "TestHome.h"

#include "ChildProcess.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QtEndian>

#include <stdexcept>

TestHome::TestHome()
{
    if (!directory_.isValid())
        throw std::runtime_error("no temporary directory");
}

QString TestHome::path() const
{
    return directory_.path() + QDir::separator();
}

void TestHome::write(const QString& relativePath, const QByteArray& text) const
{
    const QString file = path() + relativePath;
    // Creates missing parent folders first, since opening a file for writing does not.
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text) != text.size())
        throw std::runtime_error("cannot write " + file.toStdString());
}

void TestHome::rewrite(const QString& relativePath, const QByteArray& text) const
{
    write(relativePath, text);
    QFile file(path() + relativePath);
    // A time one minute ahead differs from that of a file written moments ago, even where
    // timestamps are coarse.
    if (!file.open(QIODevice::ReadWrite) ||
        !file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime))
        throw std::runtime_error("cannot date " + file.fileName().toStdString());
}

void TestHome::writeSample(const QString& relativePath) const
{
    // 480 frames at 48000 Hz last 10 ms; at two bytes each they make 960 data bytes.
    const quint32 frames = 480;
    const quint32 dataBytes = frames * 2;
    QByteArray wav;
    const auto u32 = [&wav](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    const auto u16 = [&wav](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    wav.append("RIFF");
    // The RIFF size leaves out its own 8-byte chunk header: 36 remaining header bytes plus 960 of
    // data give 996.
    u32(36 + dataBytes);
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);         // PCM
    u16(1);         // mono
    u32(48000);     // rate
    u32(48000 * 2); // bytes per second
    u16(2);         // block align
    u16(16);        // bits
    wav.append("data");
    u32(dataBytes);
    // A square wave with a 48-frame period, so 1000 Hz. The cast keeps the two's complement bits
    // of -8000.
    for (quint32 i = 0; i < frames; ++i)
        u16(static_cast<quint16>((i % 48) < 24 ? 8000 : -8000));
    write(relativePath, wav);
}

bool TestHome::makeSample(const QString& relativePath, double seconds) const
{
    const QString file = path() + relativePath;
    QDir().mkpath(QFileInfo(file).path());
    return runProcess({"sox", "-n", "-r", "48000", "-b", "16", QFile::encodeName(file).toStdString(), "synth",
                       QByteArray::number(seconds).toStdString(), "sine", "440", "vol", "0.5"})
               .exitStatus == 0;
}

QByteArray TestHome::read(const QString& relativePath) const
{
    QFile in(path() + relativePath);
    // A file that cannot be opened gives the same empty result as an empty one.
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

QString TestHome::storedPreset() const
{
    QSettings settings(path() + "tambrix.ini", QSettings::IniFormat);
    return settings.value("Preset/preset").toString();
}
