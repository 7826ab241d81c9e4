// tambrix-page-bench: what the pad page costs the real server on a private
// JACK server, in two parts.
//
// 1. The press path: the server's CPU time per press at a steady rate
//    (10,000 presses a second by default) with webport=0, with the page's
//    port open and no page, and with one page connected that reads.
// 2. A flood (100,000 presses a second by default) with 32 pages connected
//    that read nothing, developer mode off and on: the server's resident
//    memory before and after (and the most it reached), and how long a hello
//    on UDP, a new page's handshake and an HTTP request for the page take to
//    be answered during the flood.
//
//   tambrix-page-bench [--seconds N] [--rate PRESSES_PER_SECOND]
//                      [--flood-seconds N] [--flood-rate PRESSES_PER_SECOND] [--pages N] [--part 1|2]
//
// Exit status: 0 when every run served to its end, 1 when not, 2 for bad
// arguments.

#include "JackServer.h"
#include "PadPageToken.h"
#include "PressPacer.h"
#include "ProcessStatus.h"
#include "ServerProcess.h"
#include "SoakKit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QWebSocket>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;
using namespace std::chrono_literals;

struct Options
{
    double seconds = 10;
    double rate = 10000;
    double floodSeconds = 60;
    double floodRate = 100000;
    int pages = 32;
    int part = 0; // 0 both, 1 the press path, 2 the flood
};

bool parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; i += 2) {
        const std::string word = argv[i];
        if (i + 1 >= argc)
            return false;
        char* end = nullptr;
        const double value = std::strtod(argv[i + 1], &end);
        if (*end != '\0' || !(value > 0))
            return false;
        if (word == "--seconds")
            options.seconds = value;
        else if (word == "--rate")
            options.rate = value;
        else if (word == "--flood-seconds")
            options.floodSeconds = value;
        else if (word == "--flood-rate")
            options.floodRate = value;
        else if (word == "--pages" && value >= 1 && value <= 32)
            options.pages = static_cast<int>(value);
        else if (word == "--part" && (value == 1 || value == 2))
            options.part = static_cast<int>(value);
        else
            return false;
    }
    return true;
}

// Lets the event loop run (pages read) while the server's output is read.
void serve(ServerProcess& server, std::chrono::milliseconds length)
{
    const auto until = Clock::now() + length;
    while (Clock::now() < until && server.running()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        server.nextLine(2ms);
    }
}

struct Started
{
    std::unique_ptr<SoakKit> kit;
    std::unique_ptr<ServerProcess> server;
    quint16 port = 0;
    quint16 webPort = 0;
};

bool startServer(Started& s, bool pageOn, bool developer)
{
    s.port = freeUdpPort();
    s.webPort = pageOn ? freeTcpPortPair() : 0;
    s.kit = std::make_unique<SoakKit>(s.port, 64, "webport=" + QByteArray::number(s.webPort) + "\n", developer);
    s.server = std::make_unique<ServerProcess>(s.kit->home());
    if (s.server->waitForLineStartingWith("Listening on port ", 30s).isNull()) {
        std::fprintf(stderr, "tambrix-page-bench: the server did not start:\n%s\n", s.server->rawOutput().constData());
        return false;
    }
    return true;
}

QUrl socketUrl(quint16 webPort)
{
    return padSocketUrl(webPort);
}

// A page that reads everything it is sent.
struct ReadingPage
{
    QWebSocket socket;
    long long messages = 0;

    bool open(quint16 webPort)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString&) { ++messages; });
        socket.open(socketUrl(webPort));
        QElapsedTimer timer;
        timer.start();
        while (socket.state() != QAbstractSocket::ConnectedState && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return socket.state() == QAbstractSocket::ConnectedState;
    }
};

// A page that does the handshake and then reads nothing, as a phone asleep
// with its connection open.
std::unique_ptr<QTcpSocket> stalledPage(quint16 webPort)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    socket->setReadBufferSize(64);
    socket->connectToHost(QHostAddress::LocalHost, webPort + 1);
    if (!socket->waitForConnected(5000))
        return nullptr;
    socket->write("GET /?token=" + padPageToken(webPort).toLatin1() +
                  " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    socket->waitForBytesWritten(5000);
    return socket;
}

PressPacer::Plan planFor(quint16 port, double rate, double seconds)
{
    PressPacer::Plan plan;
    plan.port = port;
    plan.pads = SoakKit::pads;
    plan.pressesPerSecond = rate;
    plan.length = Seconds(seconds);
    plan.holdPresses = SoakKit::pads / 2;
    return plan;
}

// Part 1: one configuration of the press path. False when the server died.
bool pressCost(const Options& options, const char* name, bool pageOn, bool withPage)
{
    Started s;
    if (!startServer(s, pageOn, false))
        return false;
    ReadingPage page;
    if (withPage && !page.open(s.webPort)) {
        std::fprintf(stderr, "tambrix-page-bench: the page did not connect\n");
        return false;
    }
    serve(*s.server, 1000ms);
    const ProcessStatus before = readProcessStatus(s.server->pid());
    PressPacer pacer(planFor(s.port, options.rate, options.seconds));
    pacer.start();
    while (!pacer.finished() && s.server->running())
        serve(*s.server, 100ms);
    pacer.join();
    serve(*s.server, 500ms); // what was still queued
    const ProcessStatus after = readProcessStatus(s.server->pid());
    const double cpu = after.cpuSeconds - before.cpuSeconds;
    const long long presses = pacer.pressesSent();
    std::printf("  %-32s %7.2f us of server CPU per press (%.2f s for %lld presses and their releases in %.1f s)%s\n",
                name, presses > 0 ? 1e6 * cpu / static_cast<double>(presses) : 0.0, cpu, presses,
                pacer.sendingTime().count(),
                withPage ? (", the page read " + std::to_string(page.messages) + " messages").c_str() : "");
    return s.server->running();
}

// How long the server takes to answer, in milliseconds; -1 when it did not
// within the timeout.
double helloAnswer(ServerProcess& server, quint16 port)
{
    Controller greeter;
    const QString said = ":" + QString::number(greeter.port()) + " said 'hello'!";
    const auto sent = Clock::now();
    greeter.send(port, datagram({3}));
    while (Clock::now() - sent < 5s && server.running()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const QString line = server.nextLine(2ms);
        if (line.endsWith(said))
            return std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    }
    return -1;
}

double handshakeAnswer(quint16 webPort, std::unique_ptr<QWebSocket>& kept)
{
    kept = std::make_unique<QWebSocket>();
    bool welcomed = false;
    QObject::connect(kept.get(), &QWebSocket::textMessageReceived, [&welcomed](const QString&) { welcomed = true; });
    QElapsedTimer timer;
    timer.start();
    kept->open(socketUrl(webPort));
    while (!welcomed && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QObject::disconnect(kept.get(), &QWebSocket::textMessageReceived, nullptr, nullptr);
    return welcomed ? static_cast<double>(timer.nsecsElapsed()) / 1e6 : -1;
}

double httpAnswer(quint16 webPort)
{
    QTcpSocket http;
    QElapsedTimer timer;
    timer.start();
    http.connectToHost(QHostAddress::LocalHost, webPort);
    if (!http.waitForConnected(5000))
        return -1;
    http.write("GET /pad.js HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    while (!answer.contains("\r\n\r\n") && timer.elapsed() < 5000 && http.waitForReadyRead(100))
        answer += http.readAll();
    return answer.startsWith("HTTP/1.1") ? static_cast<double>(timer.nsecsElapsed()) / 1e6 : -1;
}

std::string milliseconds(double ms)
{
    if (ms < 0)
        return "no answer in 5 s";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", ms);
    return text;
}

// Part 2: one flood. False when the server died.
bool flood(const Options& options, bool developer)
{
    Started s;
    if (!startServer(s, true, developer))
        return false;
    std::vector<std::unique_ptr<QTcpSocket>> stalled;
    // One slot is left for the handshake that is timed during the flood.
    for (int i = 0; i + 1 < options.pages; ++i)
        if (auto page = stalledPage(s.webPort))
            stalled.push_back(std::move(page));
    serve(*s.server, 1000ms);
    const long long pid = s.server->pid();
    const ProcessStatus start = readProcessStatus(pid);
    long long highest = start.residentKiB;

    PressPacer pacer(planFor(s.port, options.floodRate, options.floodSeconds));
    pacer.start();
    std::vector<double> hellos, handshakes, requests;
    std::unique_ptr<QWebSocket> probe;
    auto nextProbe = Clock::now() + 1s;
    while (!pacer.finished() && s.server->running()) {
        serve(*s.server, 50ms);
        highest = std::max(highest, readProcessStatus(pid).residentKiB);
        if (Clock::now() < nextProbe)
            continue;
        hellos.push_back(helloAnswer(*s.server, s.port));
        probe.reset(); // its slot is free again for the next one
        serve(*s.server, 50ms);
        handshakes.push_back(handshakeAnswer(s.webPort, probe));
        requests.push_back(httpAnswer(s.webPort));
        nextProbe = Clock::now() +
                    std::chrono::milliseconds(std::max(1000LL, static_cast<long long>(options.floodSeconds * 100)));
    }
    pacer.join();
    const ProcessStatus end = readProcessStatus(pid);
    highest = std::max(highest, end.residentKiB);
    const auto worst = [](const std::vector<double>& values) {
        double most = values.empty() ? -1 : 0;
        for (double v : values)
            most = v < 0 || most < 0 ? -1 : std::max(most, v);
        return most;
    };
    const auto median = [](std::vector<double> values) {
        if (values.empty())
            return -1.0;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::printf("  developer=%-5s %lld presses in %.1f s (%.0f a second), %zu pages that read nothing and one "
                "opened and closed again for each look\n",
                developer ? "true" : "false", pacer.pressesSent(), pacer.sendingTime().count(),
                pacer.sendingTime().count() > 0 ? pacer.pressesSent() / pacer.sendingTime().count() : 0.0,
                stalled.size());
    std::printf("    resident memory   start %lld KiB, end %lld KiB (%+lld KiB), highest %lld KiB\n", start.residentKiB,
                end.residentKiB, end.residentKiB - start.residentKiB, highest);
    std::printf("    answered during the flood (%zu looks; median, worst):\n", hellos.size());
    std::printf("      UDP hello logged    %s, %s\n", milliseconds(median(hellos)).c_str(),
                milliseconds(worst(hellos)).c_str());
    std::printf("      page handshake      %s, %s (to its first message)\n", milliseconds(median(handshakes)).c_str(),
                milliseconds(worst(handshakes)).c_str());
    std::printf("      HTTP request        %s, %s\n", milliseconds(median(requests)).c_str(),
                milliseconds(worst(requests)).c_str());
    if (developer)
        std::printf("      (a hello line the console dropped while it was flooded counts as no answer)\n");
    return s.server->running();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "Usage: tambrix-page-bench [--seconds N] [--rate PRESSES_PER_SECOND] [--flood-seconds N] "
                             "[--flood-rate PRESSES_PER_SECOND] [--pages N] [--part 1|2]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    JackServer jack(64, 48000);
    if (!jack.running()) {
        std::fprintf(stderr, "tambrix-page-bench: jackd could not be started\n");
        return 1;
    }
    bool served = true;
    std::printf("tambrix-page-bench: the real server on a JACK dummy server (64-frame period), the soak kit's 16 "
                "pads, developer mode off\n");
    if (options.part != 2) {
        std::printf("press path, %.0f presses a second for %.0f s:\n", options.rate, options.seconds);
        served &= pressCost(options, "webport=0", false, false);
        served &= pressCost(options, "page port open, no page", true, false);
        served &= pressCost(options, "one page connected", true, true);
    }
    if (options.part == 1)
        return served ? 0 : 1;
    std::printf("flood, %.0f presses a second for %.0f s with %d pages:\n", options.floodRate, options.floodSeconds,
                options.pages);
    served &= flood(options, false);
    served &= flood(options, true);
    return served ? 0 : 1;
}
