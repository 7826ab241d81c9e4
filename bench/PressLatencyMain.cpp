// tambrix-press-latency: press to first sound, the real server beside
// scsynth, on one private JACK dummy server (64-frame period at 48 kHz) in
// one run: first with nothing else playing, then with N voices playing in
// each (512 by default). The presses alternate between the two, so both meet
// the same machine at the same moments.
//
//   tambrix-press-latency [--presses N] [--voices N]   (default 300 presses of each, 512 voices)
//
// The press: for the server a press datagram on UDP, for scsynth an /s_new
// of a one-shot PlayBuf -> Pan2 -> Out voice, both a sample loud from its
// first frame, hard left. The voices: a looping sine at a pitch other than
// its own, the same in both; the server's pan hard right, scsynth's on a bus
// no one hears, so they cost what a playing voice costs without masking the
// press. The time runs from CLOCK_MONOTONIC read just before the datagram is
// sent to the same clock read by a listening JACK client in its process
// callback, in the cycle that brings the first non-silent frame. Sends are
// spread over the period at random, so each includes a wait for the next
// cycle of half a period (0.667 ms) on average; the rest is what the server
// and the JACK graph add. A sound heard before its press fails the run.
//
// Exit status: 0 when every configuration was measured, 1 when not, 2 for bad
// arguments or clocks that are wrong.
#include "JackServer.h"
#include "JackSoundClock.h"
#include "MonotonicClock.h"
#include "ScsynthPeer.h"
#include "ServerProcess.h"
#include "TestHome.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

struct Options
{
    int presses = 300;
    int voices = 512;
};

bool parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc)
            return false;
        char* end = nullptr;
        const long value = std::strtol(argv[i + 1], &end, 10);
        if (*end != '\0' || value < 1 || value > 4000)
            return false;
        if (std::strcmp(argv[i], "--presses") == 0)
            options.presses = static_cast<int>(value);
        else if (std::strcmp(argv[i], "--voices") == 0)
            options.voices = static_cast<int>(value);
        else
            return false;
    }
    return true;
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, static_cast<size_t>(fraction * (values.size() - 1) + 0.5));
    return values[index];
}

// Plain datagrams to the server on 127.0.0.1, so that nothing but the send
// itself lies between the time taken and the datagram leaving.
class PadSender
{
public:
    explicit PadSender(quint16 port)
        : socket_(::socket(AF_INET, SOCK_DGRAM, 0))
    {
        to_.sin_family = AF_INET;
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to_.sin_port = htons(port);
    }
    ~PadSender() { ::close(socket_); }
    PadSender(const PadSender&) = delete;
    PadSender& operator=(const PadSender&) = delete;

    void send(int command, int pad) const
    {
        const unsigned char bytes[3] = {static_cast<unsigned char>(command), static_cast<unsigned char>(pad), 0};
        ::sendto(socket_, bytes, sizeof bytes, 0, reinterpret_cast<const sockaddr*>(&to_), sizeof to_);
    }

private:
    int socket_;
    sockaddr_in to_{};
};

// One side of the comparison: how to press, and the client that hears it.
struct Side
{
    const char* name;
    JackSoundClock* clock;
    std::function<void()> press;
    std::function<void()> release;
    std::vector<double> times; // ms, of the configuration being measured
    int unheard = 0;
};

// Waits for the cycle after the next to begin, then a random part of a
// period, so the press lands anywhere in the cycle.
void landAtRandom(JackSoundClock& clock, std::mt19937& random)
{
    std::uniform_int_distribution<int> phase(0, 1333);
    const unsigned long cycle = clock.cycles();
    while (clock.cycles() == cycle)
        std::this_thread::sleep_for(50us);
    std::this_thread::sleep_for(std::chrono::microseconds(phase(random)));
}

// False when a sound came before its press.
bool measure(Side& side, std::mt19937& random)
{
    // The last press has ended and the output is quiet again.
    std::this_thread::sleep_for(25ms);
    landAtRandom(*side.clock, random);
    side.clock->arm(0);
    const std::int64_t sent = monotonicNanoseconds();
    side.press();
    const auto deadline = std::chrono::steady_clock::now() + 1s;
    while (side.clock->found() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100us);
    const std::int64_t heard = side.clock->found();
    if (side.release)
        side.release();
    if (heard == 0) {
        ++side.unheard;
        return true;
    }
    if (heard < sent) {
        std::fprintf(stderr, "FAILED: a press of %s heard %.3f ms before it was sent: the clocks are wrong\n",
                     side.name, static_cast<double>(sent - heard) / 1e6);
        return false;
    }
    side.times.push_back(static_cast<double>(heard - sent) / 1e6);
    return true;
}

void report(const char* configuration, const Side& side)
{
    if (side.times.empty()) {
        std::printf("  %-12s %-8s no press was heard\n", configuration, side.name);
        return;
    }
    std::printf("  %-12s %-8s median %6.3f ms   p90 %6.3f ms   p99 %6.3f ms   (%zu heard, %d not)\n", configuration,
                side.name, percentile(side.times, 0.5), percentile(side.times, 0.9), percentile(side.times, 0.99),
                side.times.size(), side.unheard);
}

// Presses each side `presses` times, alternating, and prints the figures.
bool round(const char* configuration, std::vector<Side*>& sides, int presses, std::mt19937& random)
{
    for (Side* side : sides) {
        side->times.clear();
        side->unheard = 0;
    }
    for (int i = 0; i < presses; ++i)
        for (Side* side : sides)
            if (!measure(*side, random))
                return false;
    for (const Side* side : sides)
        report(configuration, *side);
    if (sides.size() == 2 && !sides[0]->times.empty() && !sides[1]->times.empty())
        std::printf("  %-12s %s minus %s: median %+.3f ms, p90 %+.3f ms, p99 %+.3f ms\n", "", sides[0]->name,
                    sides[1]->name, percentile(sides[0]->times, 0.5) - percentile(sides[1]->times, 0.5),
                    percentile(sides[0]->times, 0.9) - percentile(sides[1]->times, 0.9),
                    percentile(sides[0]->times, 0.99) - percentile(sides[1]->times, 0.99));
    return true;
}

// Whether the server's voices sound (on the right, where they are panned).
bool loadHeard(JackSoundClock& clock)
{
    clock.arm(1);
    const auto deadline = std::chrono::steady_clock::now() + 500ms;
    while (clock.found() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    const bool heard = clock.found() != 0;
    clock.arm(-1);
    return heard;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "Usage: tambrix-press-latency [--presses N] [--voices N]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    JackServer jack(64, 48000);
    if (!jack.running()) {
        std::fprintf(stderr, "tambrix-press-latency: jackd could not be started\n");
        return 1;
    }
    TestHome home;
    const quint16 port = freeUdpPort();
    home.write("tambrix.ini", "[Preset]\npreset=pads\n[Server]\nport=" + QByteArray::number(port) +
                                  "\nwebport=0\n[System]\noutput=jack\nbufferlength=64\nnumbuffers=2\n");
    home.writeSample("pads/tone.wav"); // 10 ms, loud from its first frame
    if (!home.makeSample("pads/sine.wav", 2.0)) {
        std::fprintf(stderr, "tambrix-press-latency: sox could not make the voices' sample\n");
        return 1;
    }
    // Pad 1 the press; pad 2 one more looping voice at each press, so quiet
    // that the voices never reach the limiter.
    home.write("pads/preset.ini", "[Global]\ncolumns=3\nrows=1\n"
                                  "[button1x1]\naction=play\ndata=!tone.wav\npanning=-1\n"
                                  "[button2x1]\naction=play\ndata=!sine.wav\nloop=on\nnote=G-5\npanning=1\n"
                                  "volume=0.001\n"
                                  "[button3x1]\naction=stopall\n");
    ServerProcess server(home.path());
    if (server.waitForLineStartingWith("Listening on port ").isNull()) {
        std::fprintf(stderr, "tambrix-press-latency: the server did not start:\n%s\n", server.rawOutput().constData());
        return 1;
    }
    JackSoundClock tambrixClock("tambrix-clock");
    if (!tambrixClock.active() || !tambrixClock.connectFrom("tambrix:out_1", "tambrix:out_2")) {
        std::fprintf(stderr, "tambrix-press-latency: the listening client could not connect to the server\n");
        return 1;
    }
    const PadSender pads(port);

    const std::string samples = home.path().toStdString() + "pads/";
    ScsynthPeer scsynth(samples + "tone.wav", samples + "sine.wav");
    JackSoundClock scsynthClock("scsynth-clock");
    const bool compared = scsynth.ready() && scsynthClock.active() &&
                          scsynthClock.connectFrom("SuperCollider:out_1", "SuperCollider:out_2");
    if (!compared)
        std::printf("(no comparison: %s)\n",
                    scsynth.ready() ? "the listening client could not connect to scsynth" : scsynth.problem().c_str());

    Side tambrix{"tambrix", &tambrixClock, [&pads] { pads.send(1, 1); }, [&pads] { pads.send(2, 1); }, {}, 0};
    Side sc{"scsynth", &scsynthClock, [&scsynth] { scsynth.sendProbe(); }, nullptr, {}, 0};
    std::vector<Side*> sides{&tambrix};
    if (compared)
        sides.push_back(&sc);

    std::printf("Press to first non-silent frame at the JACK output (64-frame period at 48 kHz; the wait for the "
                "next cycle\nis 0.667 ms of it on average), %d presses each, interleaved:\n",
                options.presses);
    std::mt19937 random(12345);
    bool measured = round("idle", sides, options.presses, random);

    // The voices: the server's in bursts, as a controller sends them.
    for (int i = 0; i < options.voices; ++i) {
        pads.send(1, 2);
        if (i % 64 == 63)
            std::this_thread::sleep_for(10ms);
    }
    if (compared)
        scsynth.startLoad(options.voices);
    std::this_thread::sleep_for(1s);
    if (!loadHeard(tambrixClock)) {
        std::fprintf(stderr, "tambrix-press-latency: the server's voices do not sound\n");
        return 1;
    }
    if (compared) {
        const int synths = scsynth.synthCount();
        if (synths < options.voices) {
            std::fprintf(stderr, "tambrix-press-latency: scsynth runs %d synths, not %d\n", synths, options.voices);
            return 1;
        }
    }
    const std::string busy = std::to_string(options.voices) + " voices";
    measured = measured && round(busy.c_str(), sides, options.presses, random);
    pads.send(1, 3);
    if (compared)
        scsynth.stopAll();
    if (!measured)
        return 2;
    return tambrix.times.empty() || (compared && sc.times.empty()) || !server.running() ? 1 : 0;
}
