#pragma once

#include "LogLines.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUdpSocket>

#include <chrono>

// A home directory of its own for one test: tambrix.ini, preset folders and
// samples are written into a temporary directory that goes with the object.
class TestHome
{
public:
    TestHome();

    // The directory as the server prints it, with its trailing separator.
    QString path() const;
    // Writes text to a file below the home directory, making folders on the way.
    void write(const QString& relativePath, const QByteArray& text) const;
    // A short mono 16-bit WAV file, enough for the sound engine to load and play.
    void writeSample(const QString& relativePath) const;
    // The bytes of a file below the home directory, empty if there is none.
    QByteArray read(const QString& relativePath) const;
    // [Preset] preset as the file on disk holds it now.
    QString storedPreset() const;

private:
    QTemporaryDir directory_;
};

// A UDP port that nothing is bound to at the moment of asking.
quint16 freeUdpPort();

// A TCP port that is free, with the one above it free as well: the pad page's
// webport and its WebSocket.
quint16 freeTcpPortPair();

// The real tambrix-server started on a home directory, its standard output read
// line by line while it runs. Lines are kept without their "[hh:mm:ss] " stamp.
class ServerProcess
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds deadline{15};

    explicit ServerProcess(const QString& home, const QStringList& extraEnvironment = {});
    ~ServerProcess();

    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Waits for the next line that equals text, starting after the line the
    // previous wait found. False when the timeout passes or the process ends.
    bool waitForLine(const QString& text, std::chrono::milliseconds timeout = deadline);
    // Same, for the next line that starts with prefix; the whole line is
    // returned, or a null string.
    QString waitForLineStartingWith(const QString& prefix, std::chrono::milliseconds timeout = deadline);
    // The next line after the previous wait, or a null string.
    QString nextLine(std::chrono::milliseconds timeout = deadline);
    // Waits for the process to end and returns its exit status, -1 on timeout.
    int waitForExit();
    // False once the process has ended (or never started).
    bool running() const { return process_.state() != QProcess::NotRunning; }

    // Every line so far, stamps removed, and the raw output with stamps.
    const QStringList& lines() const { return lines_; }
    const QByteArray& rawOutput() const { return raw_; }
    // The lines from the cursor on, for failure messages.
    QString rest() const;

    qint64 pid() const { return process_.processId(); }

private:
    bool fetch(Clock::time_point until);

    QProcess process_;
    QByteArray raw_;
    QByteArray pending_;
    QStringList lines_;
    int cursor_ = 0;
};

// Sends datagrams to the server from a socket bound to 127.0.0.1, so the
// sender's port is known.
class Controller
{
public:
    Controller();
    quint16 port() const { return socket_.localPort(); }
    void send(quint16 serverPort, const QByteArray& datagram);

private:
    QUdpSocket socket_;
};

// Builds a datagram from byte values.
QByteArray datagram(std::initializer_list<int> bytes);
// A PresetChange datagram announcing exactly the bytes of name (taken as Latin-1).
QByteArray presetChange(const QByteArray& name);
