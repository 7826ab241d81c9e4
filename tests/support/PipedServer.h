#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <sys/types.h>

// The real tambrix-server as a child whose standard output is a pipe this
// object holds and reads only when told to: it can leave the pipe unread (a
// stalled reader) or close it (a reader that went away). Its end is read with
// waitpid, so an end by a signal shows as what it is.
class PipedServer
{
public:
    using Clock = std::chrono::steady_clock;

    explicit PipedServer(const QString& home, const QStringList& extraEnvironment = {});
    ~PipedServer();

    PipedServer(const PipedServer&) = delete;
    PipedServer& operator=(const PipedServer&) = delete;

    pid_t pid() const { return pid_; }

    // Reads the pipe until the output holds text, at most for the timeout.
    bool readUntil(const QByteArray& text, std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // Reads whatever the pipe holds now, without waiting for more.
    void readAvailable();
    // Closes this end of the pipe: the server's next write finds no reader.
    void closeReader();
    // Everything read so far, stamps included.
    const QByteArray& output() const { return output_; }

    void sendSignal(int signal) const;
    // The wait status once the process has ended, or nothing at the timeout.
    std::optional<int> waitForEnd(std::chrono::milliseconds timeout = std::chrono::seconds(15));

private:
    pid_t pid_ = -1;
    int reader_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    QByteArray output_;
};
