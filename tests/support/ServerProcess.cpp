/*
 * Picks free ports, runs the server as a child process, reads its output, and builds and sends the
 * datagrams of a controller. The output comes in through fetch, which adds each chunk to the raw
 * bytes and also splits it into lines, so line waits and raw reads can be mixed without losing
 * output to each other. The line waits share one cursor that moves past every line they look at,
 * so they have to be made in the order of the output.
 */
#include "ServerProcess.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>

#include <random>
#include <stdexcept>
#include <sys/wait.h>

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
        // The probe closes when it goes out of scope, which leaves the port free for the server to
        // bind.
        if (probe.bind(QHostAddress(QHostAddress::Any), port))
            return port;
    }
    throw std::runtime_error("no free UDP port");
}

quint16 freeTcpPortPair()
{
    // Below the ephemeral range too, for the same reason as freeUdpPort.
    static std::mt19937 random(std::random_device{}());
    // The highest pick, 32000, puts the second port at 32001, still below 32768.
    std::uniform_int_distribution<int> range(20000, 32000);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto port = static_cast<quint16>(range(random));
        QTcpServer first;
        QTcpServer second;
        // Both sockets listen at the same time, so a port counts only if its neighbour is free
        // too; both are closed again on return.
        if (first.listen(QHostAddress::Any, port) && second.listen(QHostAddress::Any, port + 1))
            return port;
    }
    throw std::runtime_error("no free pair of TCP ports");
}

namespace {

std::vector<std::string> serverCommand(const QString& home)
{
    return {TAMBRIX_SERVER_PATH, QFile::encodeName(home).toStdString()};
}

ChildProcess::Options withEnvironment(const QStringList& extraEnvironment)
{
    ChildProcess::Options options;
    for (const QString& entry : extraEnvironment)
        options.environment.push_back(entry.toLocal8Bit().toStdString());
    return options;
}

} // namespace

ServerProcess::ServerProcess(const QString& home, const QStringList& extraEnvironment)
    : child_(serverCommand(home), withEnvironment(extraEnvironment))
{ }

bool ServerProcess::fetch(Clock::time_point until)
{
    const std::string chunk = child_.readOutput(until);
    if (chunk.empty())
        return false;
    raw_.append(chunk.data(), static_cast<int>(chunk.size()));
    pending_.append(chunk.data(), static_cast<int>(chunk.size()));
    int end;
    // A chunk may end inside a line, so the tail stays in pending_ until its line feed comes:
    // "ab\ncd" gives the line "ab" and keeps "cd". Decoding whole lines only also keeps a UTF-8
    // character together when it is split over two chunks.
    while ((end = pending_.indexOf('\n')) >= 0) {
        lines_ << withoutStamp(QString::fromUtf8(pending_.left(end)));
        pending_.remove(0, end + 1);
    }
    return true;
}

QString ServerProcess::nextLine(std::chrono::milliseconds timeout)
{
    const auto until = Clock::now() + timeout;
    // One fetch may bring no complete line or several, so this repeats until there is a line at
    // the cursor. Lines already read are handed out without waiting.
    while (cursor_ >= lines_.size()) {
        if (!fetch(until))
            return QString();
    }
    return lines_.at(cursor_++);
}

bool ServerProcess::waitForLine(const QString& text, std::chrono::milliseconds timeout)
{
    // The lines passed over are behind the cursor afterwards, so a later wait does not find them,
    // even when this one fails.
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
    const std::optional<int> status = child_.waitForEnd(deadline);
    if (!status)
        return -1;
    // What it wrote before its end is still in the pipe.
    while (fetch(Clock::now() + std::chrono::seconds(1))) {
    }
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

bool ServerProcess::readUntil(const QByteArray& text, std::chrono::milliseconds timeout)
{
    const auto until = Clock::now() + timeout;
    while (!raw_.contains(text)) {
        if (!fetch(until))
            return raw_.contains(text);
    }
    return true;
}

void ServerProcess::readAvailable()
{
    // A deadline of now gives fetch no time to wait, and the first empty read ends the loop.
    while (fetch(Clock::now())) {
    }
}

QString ServerProcess::rest() const
{
    return QStringList(lines_.mid(cursor_)).join('\n');
}

Controller::Controller()
{
    // Port 0 lets the system choose a free port, which port() then reports.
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
    // The length follows the 5 with its low byte first: a name of 300 bytes (0x012C) gives 5,
    // 0x2C, 0x01 and then the name. Two bytes can hold lengths up to 65535.
    return datagram({5, name.size() & 0xFF, (name.size() >> 8) & 0xFF}) + name;
}
