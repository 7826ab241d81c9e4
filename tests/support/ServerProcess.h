#pragma once

#include "ChildProcess.h"
#include "LogLines.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUdpSocket>

#include <chrono>
#include <optional>

// A UDP port that nothing is bound to at the moment of asking.
quint16 freeUdpPort();

// A TCP port that is free, with the one above it free as well: the pad page's
// webport and its WebSocket.
quint16 freeTcpPortPair();

// The real tambrix-server started on a home directory. Its standard output
// is read when the test waits: line by line (lines are kept without their
// "[hh:mm:ss] " stamp), or as raw bytes; the test may also leave it unread or
// close it. Its end shows as a wait status, so an end by a signal shows too.
class ServerProcess
{
public:
    using Clock = ChildProcess::Clock;
    static constexpr std::chrono::seconds deadline{15};

    explicit ServerProcess(const QString& home, const QStringList& extraEnvironment = {});

    // Waits for the next line that equals text, starting after the line the
    // previous wait found. False when the timeout passes or the output ends.
    bool waitForLine(const QString& text, std::chrono::milliseconds timeout = deadline);
    // Same, for the next line that starts with prefix; the whole line is
    // returned, or a null string.
    QString waitForLineStartingWith(const QString& prefix, std::chrono::milliseconds timeout = deadline);
    // The next line after the previous wait, or a null string.
    QString nextLine(std::chrono::milliseconds timeout = deadline);
    // Waits for the process to end and returns its exit status, -1 on timeout
    // or an end by a signal.
    int waitForExit();

    // Reads until the output so far holds text, at most for the timeout.
    bool readUntil(const QByteArray& text, std::chrono::milliseconds timeout = deadline);
    // Reads whatever the pipe holds now, without waiting for more.
    void readAvailable();
    // Closes this end of the pipe: the server's next write finds no reader.
    void closeReader() { child_.closeOutput(); }

    // Every line read so far, stamps removed, and the raw output with stamps.
    const QStringList& lines() const { return lines_; }
    const QByteArray& rawOutput() const { return raw_; }
    // The lines from the cursor on, for failure messages.
    QString rest() const;

    pid_t pid() const { return child_.pid(); }
    void sendSignal(int signal) const { child_.sendSignal(signal); }
    // False once the process has ended.
    bool running() { return child_.running(); }
    // The wait status once the process has ended, or nothing at the timeout.
    std::optional<int> waitForEnd(std::chrono::milliseconds timeout = deadline) { return child_.waitForEnd(timeout); }

private:
    bool fetch(Clock::time_point until);

    ChildProcess child_;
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
