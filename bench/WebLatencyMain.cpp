// tambrix-web-latency: how long a press takes from the moment a controller
// sends it to the first non-silent frame at the real server's JACK output,
// for the UDP datagram and for the pad page's WebSocket message, in one run,
// interleaved, so both meet the same machine. Prints the median and p90 of
// each and what the WebSocket adds.
//
// Usage: tambrix-web-latency [--presses N]   (default 300 of each)
//
// The times are JACK's own microsecond clock: the send is stamped with
// jack_get_time() just before the message leaves, the sound with the time
// JACK gives the frame it starts in (a cycle's frames count from the
// cycle's start). Sends are spread over the period at
// random, so the wait for the next cycle (up to one 64-frame period,
// 1.33 ms) is the same for both paths and cancels out of the difference.
#include "JackServer.h"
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

// A JACK client with one input that notes the time of the first non-silent
// frame after arm(). The process callback reads the buffer and stores atomics.
class SoundClock
{
public:
    SoundClock()
    {
        client_ = jack_client_open("latency", JackNoStartServer, nullptr);
        if (!client_)
            return;
        port_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &SoundClock::process, this);
        if (!port_ || jack_activate(client_) != 0) {
            jack_client_close(client_);
            client_ = nullptr;
        }
    }
    ~SoundClock()
    {
        if (client_)
            jack_client_close(client_);
    }
    bool active() const { return client_ != nullptr; }
    bool connectFrom(const char* source) { return jack_connect(client_, source, jack_port_name(port_)) == 0; }
    void arm()
    {
        found_ = 0;
        armed_ = true;
    }
    // The time of the sound, 0 until it came.
    jack_time_t found() const { return found_.load(); }
    unsigned long cycles() const { return cycles_.load(); }

private:
    static int process(jack_nframes_t frames, void* self)
    {
        auto* clock = static_cast<SoundClock*>(self);
        clock->cycles_.fetch_add(1);
        if (!clock->armed_.load())
            return 0;
        const auto* in = static_cast<const float*>(jack_port_get_buffer(clock->port_, frames));
        for (jack_nframes_t i = 0; i < frames; ++i)
            if (std::fabs(in[i]) > 1e-3f) {
                const jack_nframes_t start = jack_last_frame_time(clock->client_);
                clock->found_ = jack_frames_to_time(clock->client_, start + i);
                clock->armed_ = false;
                break;
            }
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::atomic<bool> armed_{false};
    std::atomic<jack_time_t> found_{0};
    std::atomic<unsigned long> cycles_{0};
};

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
    SoundClock clock;
    if (!clock.active() || !clock.connectFrom("tambrix:out_1")) {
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
    int early = 0; // caught the cycle in progress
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

        clock.arm();
        const jack_time_t sent = jack_get_time();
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
        const jack_time_t heard = clock.found();
        if (heard == 0)
            ++lost;
        else {
            // A press that reaches the mixer in the cycle that is running
            // when it is sent sounds from that cycle's start, which lies
            // before the send: such a press counts below 0, the same on
            // either path.
            early += heard < sent;
            (socket ? viaSocket : viaUdp).push_back((static_cast<double>(heard) - static_cast<double>(sent)) / 1000.0);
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
                "interleaved; %d not heard, %d caught the cycle in progress and count below 0):\n",
                presses, lost, early);
    std::printf("  %-28s median %6.3f ms   p90 %6.3f ms\n", "UDP datagram", percentile(viaUdp, 0.5),
                percentile(viaUdp, 0.9));
    std::printf("  %-28s median %6.3f ms   p90 %6.3f ms\n", "WebSocket (pad page) message", percentile(viaSocket, 0.5),
                percentile(viaSocket, 0.9));
    std::printf("  the WebSocket adds %+.3f ms to the median, %+.3f ms to p90\n",
                percentile(viaSocket, 0.5) - percentile(viaUdp, 0.5),
                percentile(viaSocket, 0.9) - percentile(viaUdp, 0.9));
    return 0;
}
