// tambrix-switch-bench: how long a preset switch takes to be heard, and a
// cold start beside it, on the real server playing through a private JACK
// server (dummy driver, 64-frame period at 48 kHz, 64-frame mixing blocks).
//
// Usage: tambrix-switch-bench [--switches N] [--cold N]   (default 100 and 5)
//
// Two kits of 64 pads, each pad a 5 s stereo FLAC file of its own, switch
// back and forth. Kit a is panned hard left, kit b hard right, so a listening
// client hears the new kit on its own input whatever the old one still
// plays. A switch is timed from the moment its datagram is sent to the
// first non-silent frame of the new kit at the listening client; meanwhile
// a controller presses pad 1 every millisecond, as a musician would who
// taps until the pads answer. A cold start is timed the same way from the
// moment the server process is started. Both ends read CLOCK_MONOTONIC (the
// listener in its process callback), so no time can come out negative.
#include "JackServer.h"
#include "JackSoundClock.h"
#include "MonotonicClock.h"
#include "PrivateShm.h"
#include "ServerProcess.h"
#include "SoxSample.h"
#include "TestHome.h"

#include <QCoreApplication>
#include <QUdpSocket>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kPads = 64;
constexpr auto kHeardTimeout = std::chrono::seconds(10);

bool writeKit(const TestHome& home, const SampleDirectory& samples, const char* name, double pan)
{
    QByteArray ini = "[Global]\ncolumns=8\nrows=8\n";
    for (int pad = 0; pad < kPads; ++pad) {
        SoxSample sample;
        sample.seconds = 5.0;
        sample.rate = 48000;
        sample.channels = 2;
        // A tone on the left, noise on the right: drums are mostly noise,
        // which FLAC packs less tightly than a tone and decodes more slowly.
        sample.synth = "sine " + std::to_string(200 + 10 * pad + (name[0] == 'b' ? 5 : 0)) + " pinknoise";
        const std::string path = samples.make(std::string(name) + "-" + std::to_string(pad) + ".flac", sample);
        if (path.empty())
            return false;
        const int column = pad % 8 + 1;
        const int row = pad / 8 + 1;
        ini += "[button" + QByteArray::number(column) + "x" + QByteArray::number(row) +
               "]\naction=play\ndata=" + QByteArray::fromStdString(path) + "\npanning=" + QByteArray::number(pan) +
               "\n";
    }
    home.write(QString(name) + "/preset.ini", ini);
    return true;
}

// Presses pad 1 every millisecond until stopped, from a socket of its own.
class Tapper
{
public:
    explicit Tapper(quint16 port)
        : thread_([this, port] {
            QUdpSocket socket;
            const QByteArray press("\x01\x01\x00", 3);
            while (!stop_.load()) {
                socket.writeDatagram(press, QHostAddress::LocalHost, port);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        })
    { }
    ~Tapper()
    {
        stop_.store(true);
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Milliseconds from `sent` to the first sound at the clock, or -1 when none
// came. A time below 0 cannot be: it ends the benchmark.
double waitHeard(const JackSoundClock& clock, std::int64_t sent)
{
    const auto until = std::chrono::steady_clock::now() + kHeardTimeout;
    while (clock.found() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    const std::int64_t heard = clock.found();
    if (heard == 0)
        return -1;
    if (heard < sent) {
        std::fprintf(stderr, "FAILED: a sound heard %.3f ms before it was asked for: the clocks are wrong\n",
                     static_cast<double>(sent - heard) / 1e6);
        std::exit(2);
    }
    return static_cast<double>(heard - sent) / 1e6;
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(fraction * (values.size() - 1) + 0.5));
    return values[index];
}

} // namespace

int main(int argc, char** argv)
{
    enterPrivateShm();
    QCoreApplication application(argc, argv);
    int switches = 100;
    int coldStarts = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--switches") == 0)
            switches = std::max(1, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--cold") == 0)
            coldStarts = std::max(1, std::atoi(argv[i + 1]));
    }
    // The listener looks for ports that are not there yet; libjack would say
    // so for every try.
    jack_set_error_function([](const char*) {});

    JackServer jack(64, 48000);
    if (!jack.running()) {
        std::fprintf(stderr, "jackd could not be started\n");
        return 1;
    }
    TestHome home;
    SampleDirectory samples;
    if (!writeKit(home, samples, "a", -1.0) || !writeKit(home, samples, "b", 1.0)) {
        std::fprintf(stderr, "sox could not make the kits\n");
        return 1;
    }
    const quint16 port = freeUdpPort();
    const quint16 webPort = freeTcpPortPair();
    home.write("tambrix.ini", "[Preset]\npreset=a\n[Server]\nport=" + QByteArray::number(port) +
                                  "\nwebport=" + QByteArray::number(webPort) +
                                  "\n[System]\noutput=jack\nbufferlength=64\nnumbuffers=2\n");

    JackSoundClock clock("switch-clock");
    if (!clock.active()) {
        std::fprintf(stderr, "the listening client could not start\n");
        return 1;
    }
    clock.followServerOutput();

    // Cold starts: process start to the first sound of kit a, on the left.
    std::vector<double> cold;
    for (int i = 0; i < coldStarts; ++i) {
        clock.arm(0);
        const std::int64_t started = monotonicNanoseconds();
        ServerProcess server(home.path());
        double heard;
        {
            const Tapper tapper(port);
            heard = waitHeard(clock, started);
        }
        if (heard < 0) {
            std::fprintf(stderr, "a cold start was not heard:\n%s\n", server.rawOutput().constData());
            return 1;
        }
        cold.push_back(heard);
        // The next start must not find this one's client still in the graph.
        server.sendSignal(SIGTERM);
        server.waitForEnd();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (clock.serverOutputPresent() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    ServerProcess server(home.path());
    if (server.waitForLineStartingWith("Listening on port ").isNull()) {
        std::fprintf(stderr, "the server did not start:\n%s\n", server.rawOutput().constData());
        return 1;
    }
    QUdpSocket controller;
    std::vector<double> times;
    const char* current = "a";
    for (int i = 0; i < switches; ++i) {
        const bool toB = current[0] == 'a';
        const char* next = toB ? "b" : "a";
        // What the kit before last played faded out at the last switch.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        server.readAvailable();
        clock.arm(toB ? 1 : 0);
        const QByteArray change = presetChange(next);
        const std::int64_t sent = monotonicNanoseconds();
        controller.writeDatagram(change, QHostAddress::LocalHost, port);
        double heard;
        {
            const Tapper tapper(port);
            heard = waitHeard(clock, sent);
        }
        if (heard < 0) {
            server.readAvailable();
            std::fprintf(stderr, "switch %d to kit %s was not heard:\n%s\n", i + 1, next,
                         server.rawOutput().right(4000).constData());
            return 1;
        }
        times.push_back(heard);
        current = next;
    }

    const long within100 = std::count_if(times.begin(), times.end(), [](double t) { return t <= 100.0; });
    const long over200 = std::count_if(times.begin(), times.end(), [](double t) { return t > 200.0; });
    std::printf("Preset switch to a 64-pad kit of 5 s stereo FLAC files, datagram to the new kit's first sound\n"
                "at a JACK client (64-frame period at 48 kHz), %d switches:\n",
                switches);
    std::printf("  switch       median %7.1f ms   p99 %7.1f ms   max %7.1f ms   %ld within 100 ms, %ld over 200 ms\n",
                percentile(times, 0.5), percentile(times, 0.99), *std::max_element(times.begin(), times.end()),
                within100, over200);
    std::printf("  cold start   median %7.1f ms   max %7.1f ms   (%d starts, process start to first sound)\n",
                percentile(cold, 0.5), *std::max_element(cold.begin(), cold.end()), coldStarts);
    return 0;
}
