#include "ServerProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTcpServer>
#include <QtEndian>

#include <random>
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
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text) != text.size())
        throw std::runtime_error("cannot write " + file.toStdString());
}

void TestHome::writeSample(const QString& relativePath) const
{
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
    for (quint32 i = 0; i < frames; ++i)
        u16(static_cast<quint16>((i % 48) < 24 ? 8000 : -8000));
    write(relativePath, wav);
}

QByteArray TestHome::read(const QString& relativePath) const
{
    QFile in(path() + relativePath);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

QString TestHome::storedPreset() const
{
    QSettings settings(path() + "tambrix.ini", QSettings::IniFormat);
    return settings.value("Preset/preset").toString();
}

quint16 freeUdpPort()
{
    // Below Linux's ephemeral range (32768 and up), so that no socket bound to
    // port 0 (a controller of this or of a parallel test) can take it between
    // this check and the server's own bind. Checked on every address, as the
    // server binds.
    static std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> range(20000, 32000);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto port = static_cast<quint16>(range(random));
        QUdpSocket probe;
        if (probe.bind(QHostAddress(QHostAddress::Any), port))
            return port;
    }
    throw std::runtime_error("no free UDP port");
}

quint16 freeTcpPortPair()
{
    // Below the ephemeral range too, for the same reason as freeUdpPort.
    static std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> range(20000, 32000);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto port = static_cast<quint16>(range(random));
        QTcpServer first;
        QTcpServer second;
        if (first.listen(QHostAddress::Any, port) && second.listen(QHostAddress::Any, port + 1))
            return port;
    }
    throw std::runtime_error("no free pair of TCP ports");
}

ServerProcess::ServerProcess(const QString& home, const QStringList& extraEnvironment)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : extraEnvironment) {
        const int equals = entry.indexOf('=');
        environment.insert(entry.left(equals), entry.mid(equals + 1));
    }
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(QStringLiteral(TAMBRIX_SERVER_PATH), {home});
    process_.waitForStarted(10000);
}

ServerProcess::~ServerProcess()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(10000);
    }
}

bool ServerProcess::fetch(Clock::time_point until)
{
    // The output of an ended process stays readable; only give up once it is
    // drained too.
    while (Clock::now() < until) {
        const QByteArray chunk = process_.readAllStandardOutput();
        if (!chunk.isEmpty()) {
            raw_ += chunk;
            pending_ += chunk;
            int end;
            while ((end = pending_.indexOf('\n')) >= 0) {
                lines_ << withoutStamp(QString::fromUtf8(pending_.left(end)));
                pending_.remove(0, end + 1);
            }
            return true;
        }
        if (process_.state() == QProcess::NotRunning)
            return false;
        process_.waitForReadyRead(100);
    }
    return false;
}

QString ServerProcess::nextLine(std::chrono::milliseconds timeout)
{
    const auto until = Clock::now() + timeout;
    while (cursor_ >= lines_.size()) {
        if (!fetch(until))
            return QString();
    }
    return lines_.at(cursor_++);
}

bool ServerProcess::waitForLine(const QString& text, std::chrono::milliseconds timeout)
{
    for (;;) {
        const QString line = nextLine(timeout);
        if (line.isNull())
            return false;
        if (line == text)
            return true;
    }
}

QString ServerProcess::waitForLineStartingWith(const QString& prefix, std::chrono::milliseconds timeout)
{
    for (;;) {
        const QString line = nextLine(timeout);
        if (line.isNull() || line.startsWith(prefix))
            return line;
    }
}

int ServerProcess::waitForExit()
{
    // waitForFinished reports false for a process that has already ended.
    if (process_.state() != QProcess::NotRunning &&
        !process_.waitForFinished(static_cast<int>(deadline.count() * 1000)))
        return -1;
    fetch(Clock::now() + std::chrono::seconds(1));
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

QString ServerProcess::rest() const
{
    return QStringList(lines_.mid(cursor_)).join('\n');
}

Controller::Controller()
{
    if (!socket_.bind(QHostAddress(QHostAddress::LocalHost), 0))
        throw std::runtime_error("cannot bind the controller socket");
}

void Controller::send(quint16 serverPort, const QByteArray& datagram)
{
    socket_.writeDatagram(datagram, QHostAddress::LocalHost, serverPort);
    socket_.waitForBytesWritten(1000);
}

QByteArray datagram(std::initializer_list<int> bytes)
{
    QByteArray result;
    for (int b : bytes)
        result.append(static_cast<char>(b));
    return result;
}

QByteArray presetChange(const QByteArray& name)
{
    return datagram({5, name.size() & 0xFF, (name.size() >> 8) & 0xFF}) + name;
}
