// tambrix-web-latency: how long a press takes from the moment a controller
// sends it to the first non-silent frame at the real server's JACK output,
// for the UDP datagram and for the pad page's WebSocket message, in one run,
// interleaved, so both meet the same machine. Prints the median and p90 of
// each and what the WebSocket adds.
//
// Usage: tambrix-web-latency [--presses N]   (default 300 of each)
//
// Both ends read CLOCK_MONOTONIC: the send just before the message leaves,
// the sound in the listening client's process callback, in the cycle that
// brings its first non-silent frame. A sound cannot come before its press,
// so a time below 0 means the clocks are wrong, and the run fails rather
// than print it. Sends are spread over the period at random, so the wait for
// the next cycle (up to one 64-frame period, 1.33 ms) is the same for both
// paths and cancels out of the difference.
#include "JackServer.h"
#include "JackSoundClock.h"
#include "MonotonicClock.h"
#include "PadPageToken.h"
#include "ServerProcess.h"
#include "TestHome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QUdpSocket>
#include <QWebSocket>

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(fraction * (values.size() - 1) + 0.5));
    return values[index];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    int presses = 300;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--presses") == 0)
            presses = std::max(1, std::atoi(argv[i + 1]));

    JackServer jack(64, 48000);
    if (!jack.running()) {
        std::fprintf(stderr, "jackd could not be started\n");
        return 1;
    }
    TestHome home;
    const quint16 port = freeUdpPort();
    const quint16 webPort = freeTcpPortPair();
    home.write("tambrix.ini", "[Preset]\npreset=pads\n[Server]\nport=" + QByteArray::number(port) +
                                  "\nwebport=" + QByteArray::number(webPort) +
                                  "\n[System]\noutput=jack\nbufferlength=64\nnumbuffers=2\n");
    home.writeSample("pads/tone.wav"); // 10 ms, loud from its first frame
    home.write("pads/preset.ini", "[Global]\ncolumns=1\nrows=1\n[button1x1]\naction=play\ndata=!tone.wav\n");
    ServerProcess server(home.path());
    if (server.waitForLineStartingWith("Listening on port ").isNull()) {
        std::fprintf(stderr, "the server did not start:\n%s\n", server.rawOutput().constData());
        return 1;
    }
    JackSoundClock clock("latency");
    if (!clock.active() || !clock.connectFrom("tambrix:out_1", "tambrix:out_2")) {
        std::fprintf(stderr, "the listening client could not connect\n");
        return 1;
    }

    QUdpSocket udp;
    QWebSocket page;
    page.open(padSocketUrl(webPort));
    QElapsedTimer opening;
    opening.start();
    while (page.state() != QAbstractSocket::ConnectedState && opening.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (page.state() != QAbstractSocket::ConnectedState) {
        std::fprintf(stderr, "the WebSocket did not connect\n");
        return 1;
    }

    const QByteArray press("\x01\x01\x00", 3);
    const QByteArray release("\x02\x01\x00", 3);
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> phase(0, 1333);
    std::vector<double> viaUdp, viaSocket;
    int lost = 0;
    for (int i = 0; i < 2 * presses; ++i) {
        const bool socket = i % 2 == 1;
        // The sample has ended and the output is quiet again; the page's
        // messages from the server (the pad states) are taken in meanwhile.
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 25)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const unsigned long cycle = clock.cycles();
        while (clock.cycles() == cycle)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        std::this_thread::sleep_for(std::chrono::microseconds(phase(random)));

        clock.arm(0);
        const std::int64_t sent = monotonicNanoseconds();
        if (socket) {
            page.sendBinaryMessage(press);
            page.flush();
        } else {
            udp.writeDatagram(press, QHostAddress::LocalHost, port);
        }
        QElapsedTimer waiting;
        waiting.start();
        while (clock.found() == 0 && waiting.elapsed() < 1000)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        const std::int64_t heard = clock.found();
        if (heard == 0) {
            ++lost;
        } else if (heard < sent) {
            std::fprintf(stderr, "FAILED: a press heard %.3f ms before it was sent: the clocks are wrong\n",
                         static_cast<double>(sent - heard) / 1e6);
            return 2;
        } else {
            (socket ? viaSocket : viaUdp).push_back(static_cast<double>(heard - sent) / 1e6);
        }
        if (socket) {
            page.sendBinaryMessage(release);
            page.flush();
        } else {
            udp.writeDatagram(release, QHostAddress::LocalHost, port);
        }
    }
    if (viaUdp.empty() || viaSocket.empty()) {
        std::fprintf(stderr, "no press was heard\n");
        return 1;
    }

    std::printf("Press to first non-silent frame at the JACK output (64-frame period at 48 kHz, %d presses each,\n"
                "interleaved; %d not heard):\n",
                presses, lost);
    std::printf("  %-28s median %6.3f ms   p90 %6.3f ms\n", "UDP datagram", percentile(viaUdp, 0.5),
                percentile(viaUdp, 0.9));
    std::printf("  %-28s median %6.3f ms   p90 %6.3f ms\n", "WebSocket (pad page) message", percentile(viaSocket, 0.5),
                percentile(viaSocket, 0.9));
    std::printf("  the WebSocket adds %+.3f ms to the median, %+.3f ms to p90\n",
                percentile(viaSocket, 0.5) - percentile(viaUdp, 0.5),
                percentile(viaSocket, 0.9) - percentile(viaUdp, 0.9));
    return 0;
}
