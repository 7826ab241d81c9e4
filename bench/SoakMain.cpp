// tambrix-soak: the real tambrix-server on the JACK output of a private JACK
// dummy server, pressed at a steady high rate for a long time (by default ten
// minutes at 20,000 presses per second over 16 pads). It prints what was sent
// and what the server's socket dropped, the server's resident memory and CPU
// time along the way, the xruns of the JACK graph, and whether a press still
// sounds at the JACK output afterwards.
//
//   tambrix-soak [--seconds N] [--rate PRESSES_PER_SECOND] [--period FRAMES]
//
// Exit status: 0 when the server lived through it and the last press sounded,
// 1 when not, 2 for bad arguments.

#include "JackAudioCapture.h"
#include "JackGraphWatch.h"
#include "JackServer.h"
#include "PressPacer.h"
#include "ProcessStatus.h"
#include "ServerProcess.h"
#include "SoakKit.h"
#include "UdpSocketQueue.h"

#include "ControlDatagram.h"
#include "UdpSender.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;
using namespace std::chrono_literals;

struct Options
{
    double seconds = 600;
    double rate = 20000;
    int period = 64;
};

bool parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (i + 1 >= argc)
            return false;
        char* end = nullptr;
        const double value = std::strtod(argv[++i], &end);
        if (*end != '\0' || !(value > 0))
            return false;
        if (word == "--seconds")
            options.seconds = value;
        else if (word == "--rate")
            options.rate = value;
        else if (word == "--period")
            options.period = static_cast<int>(value);
        else
            return false;
    }
    return true;
}

// One look at the server and the graph, taken once a second during the soak.
struct Reading
{
    double at = 0; // seconds since the first press
    ProcessStatus process;
    UdpSocketQueue socket;
    unsigned long xruns = 0;
    float dspLoad = 0;
    long long presses = 0;
};

void printReading(const Reading& r, const Reading& first)
{
    std::printf("  %7.1f s  %10lld presses  RSS %8lld KiB (%+7lld)  socket drops %9lld  queued %7lld B  "
                "xruns %6lu  DSP load %5.1f %%\n",
                r.at, r.presses, r.process.residentKiB, r.process.residentKiB - first.process.residentKiB,
                r.socket.drops, r.socket.queuedBytes, r.xruns, static_cast<double>(r.dspLoad));
}

// Least-squares slope of resident memory over time, in KiB per minute.
double residentSlope(const std::vector<Reading>& readings)
{
    double n = 0, st = 0, sr = 0, stt = 0, str = 0;
    for (const Reading& r : readings) {
        const double t = r.at / 60.0;
        const double kib = static_cast<double>(r.process.residentKiB);
        n += 1;
        st += t;
        sr += kib;
        stt += t * t;
        str += t * kib;
    }
    const double denominator = n * stt - st * st;
    return n < 2 || denominator == 0 ? 0.0 : (n * str - st * sr) / denominator;
}

// The machine's load average over the last minute: other processes on the
// machine compete with a JACK server that runs without real-time priority.
double loadAverage()
{
    double load = -1;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1)
            load = -1;
        std::fclose(file);
    }
    return load;
}

float peakOf(const std::vector<float>& frames)
{
    float peak = 0;
    for (float s : frames)
        peak = std::max(peak, std::fabs(s));
    return peak;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "Usage: tambrix-soak [--seconds N] [--rate PRESSES_PER_SECOND] [--period FRAMES]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    JackServer jack(options.period, 48000);
    if (!jack.running()) {
        std::fprintf(stderr, "tambrix-soak: jackd could not be started\n");
        return 1;
    }
    JackGraphWatch watch;
    if (!watch.active()) {
        std::fprintf(stderr, "tambrix-soak: cannot watch the JACK server\n");
        return 1;
    }

    const quint16 port = freeUdpPort();
    SoakKit kit(port);
    ServerProcess server(kit.home());
    if (server.waitForLineStartingWith("Listening on port ", 30s).isNull()) {
        std::fprintf(stderr, "tambrix-soak: the server did not start:\n%s\n", server.rawOutput().constData());
        return 1;
    }
    const int startErrors = countStartingWith(server.lines(), "FMOD error");
    if (startErrors > 0 || !watch.hasPort("tambrix:out_1") || !watch.hasPort("tambrix:out_2")) {
        std::fprintf(stderr, "tambrix-soak: the server did not start cleanly on JACK:\n%s\n",
                     server.rawOutput().constData());
        return 1;
    }
    const long long pid = server.pid();

    std::printf("tambrix-soak: %.0f s of presses at %.0f per second on %d pads, press and release each; "
                "tambrix-server (pid %lld) on a JACK dummy server at %d Hz with a %d-frame period (not real-time); "
                "machine load %.2f on %u processors\n",
                options.seconds, options.rate, SoakKit::pads, pid, jack.sampleRate(), jack.periodFrames(),
                loadAverage(), std::thread::hardware_concurrency());

    // The graph's own xruns with the server idle, to tell them from the soak's.
    const unsigned long xrunsBeforeIdle = watch.xruns();
    const auto idleLength = 5s;
    server.nextLine(idleLength);
    const unsigned long idleXruns = watch.xruns() - xrunsBeforeIdle;

    PressPacer::Plan plan;
    plan.port = port;
    plan.pads = SoakKit::pads;
    plan.pressesPerSecond = options.rate;
    plan.length = Seconds(options.seconds);
    // Let go after half a round of the pads: each pad is released before it
    // is pressed again, as a finger would.
    plan.holdPresses = SoakKit::pads / 2;
    PressPacer pacer(plan);

    std::vector<Reading> readings;
    const auto read = [&](double at) {
        Reading r;
        r.at = at;
        r.process = readProcessStatus(pid);
        r.socket = readUdpSocketQueue(port);
        r.xruns = watch.xruns();
        r.dspLoad = watch.dspLoad();
        r.presses = pacer.pressesSent();
        return r;
    };

    std::printf("server, once a second (printed about every tenth of the run):\n");
    const auto start = Clock::now();
    const Reading first = read(0);
    readings.push_back(first);
    printReading(first, first);
    pacer.start();

    // The server writes nothing per press outside developer mode; whatever
    // it does write is read here, so that a full pipe can never stall it.
    const int linesBefore = server.lines().size();
    const double printEvery = std::max(1.0, options.seconds / 10.0);
    double nextPrint = printEvery;
    auto nextReading = start + 1s;
    bool died = false;
    while (!pacer.finished()) {
        server.nextLine(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::max(Clock::duration(1ms), nextReading - Clock::now())));
        if (!server.running()) {
            died = true;
            break;
        }
        if (Clock::now() >= nextReading) {
            const Reading r = read(Seconds(Clock::now() - start).count());
            readings.push_back(r);
            if (r.at + 0.5 >= nextPrint) {
                printReading(r, first);
                nextPrint += printEvery;
            }
            nextReading += 1s;
        }
    }
    pacer.stop();
    pacer.join();

    // The server reads its socket in order, one datagram to its end before the
    // next: once it greets a hello sent after the last release, it has handled
    // everything the socket kept. The hello is sent again should the queue
    // have been full when it came.
    double drainSeconds = -1;
    if (!died) {
        Controller greeter;
        const auto sentAt = Clock::now();
        for (int attempt = 0; attempt < 60 && drainSeconds < 0 && server.running(); ++attempt) {
            greeter.send(port, datagram({3}));
            if (!server.waitForLineStartingWith("Client from ", 1s).isNull())
                drainSeconds = Seconds(Clock::now() - sentAt).count();
        }
        died = !server.running();
    }
    Reading last = read(Seconds(Clock::now() - start).count());
    readings.push_back(last);
    std::printf("after the last release was handled:\n");
    printReading(last, first);
    // The greeting lines of the hellos above are the bench's own.
    const QStringList soakLog = server.lines().mid(linesBefore);
    const int soakLines = soakLog.size() - countStartingWith(soakLog, "Client from ");
    const int soakErrors = countStartingWith(soakLog, "FMOD error");

    // The last press: once the output has gone quiet (what the soak started
    // has ended or been released), one tap of pad 1 must reach the JACK ports.
    bool quiet = false, sounded = false;
    double quietAfter = -1;
    float lastPeak = 0, quietPeak = 0;
    if (!died) {
        JackAudioCapture capture(1 << 18, "soak-capture");
        if (capture.active() && capture.connectFrom("tambrix:out_1", "tambrix:out_2")) {
            const size_t window = static_cast<size_t>(jack.sampleRate()) / 10;
            const auto quietStart = Clock::now();
            while (!quiet && Clock::now() - quietStart < 20s) {
                capture.take();
                if (!capture.waitForFrames(window, 2s))
                    break;
                quietPeak = peakOf(capture.take());
                quiet = quietPeak < 1e-4f;
            }
            quietAfter = Seconds(Clock::now() - quietStart).count();
            controller::UdpSender tapper("127.0.0.1", port);
            capture.take();
            tapper.send(controller::controlDatagram(controller::ControlCommand::Press, 1));
            capture.waitForFrames(static_cast<size_t>(jack.sampleRate()) / 2, 5s);
            tapper.send(controller::controlDatagram(controller::ControlCommand::Release, 1));
            lastPeak = peakOf(capture.take());
            sounded = lastPeak > 1e-2f;
        } else {
            std::fprintf(stderr, "tambrix-soak: cannot capture the server's JACK ports\n");
        }
    }

    const double sending = pacer.sendingTime().count();
    const long long datagrams = pacer.pressesSent() + pacer.releasesSent();
    const long long dropped = last.socket.drops - first.socket.drops;
    std::vector<Reading> afterWarmUp;
    for (const Reading& r : readings)
        if (r.at >= options.seconds / 10.0)
            afterWarmUp.push_back(r);
    long long highest = 0;
    for (const Reading& r : readings)
        highest = std::max(highest, r.process.residentKiB);
    const long long xruns = static_cast<long long>(last.xruns - first.xruns);

    std::printf("\nresults\n");
    std::printf("  presses sent           %lld in %.1f s (%.0f per second), releases sent %lld, send errors %lld, "
                "most presses behind schedule %lld\n",
                pacer.pressesSent(), sending, sending > 0 ? pacer.pressesSent() / sending : 0.0,
                pacer.releasesSent(), pacer.sendFailures(), pacer.mostBehind());
    if (dropped == 0)
        std::printf("  presses handled        %lld: all, and every release (the server's socket dropped none of the "
                    "%lld datagrams", pacer.pressesSent(), datagrams);
    else
        std::printf("  presses handled        %lld to %lld: the server's socket dropped %lld of the %lld datagrams "
                    "(%.3f %%), presses and releases alike", std::max(0LL, pacer.pressesSent() - dropped),
                    pacer.pressesSent(), dropped, datagrams, 100.0 * dropped / datagrams);
    if (drainSeconds >= 0)
        std::printf("; a hello after them was answered in %.3f s)\n", drainSeconds);
    else
        std::printf("; a hello after them was never answered)\n");
    std::printf("  server log lines       %d during the soak, %d of them FMOD errors\n", soakLines, soakErrors);
    std::printf("  server CPU             %.1f s over the soak, %.0f %% of one core\n",
                last.process.cpuSeconds - first.process.cpuSeconds,
                100.0 * (last.process.cpuSeconds - first.process.cpuSeconds) / std::max(1e-9, last.at));
    std::printf("  resident memory        start %lld KiB, end %lld KiB (%+lld KiB), highest %lld KiB; "
                "after the first tenth of the run %+.1f KiB per minute (least squares over %zu readings)\n",
                first.process.residentKiB, last.process.residentKiB,
                last.process.residentKiB - first.process.residentKiB, highest, residentSlope(afterWarmUp),
                afterWarmUp.size());
    double loadSum = 0, loadMax = 0;
    for (const Reading& r : readings) {
        loadSum += r.dspLoad;
        loadMax = std::max(loadMax, static_cast<double>(r.dspLoad));
    }
    std::printf("  JACK xruns             %lld during the soak (%.3f per second; a cycle began while a client was "
                "still in the one before); %lu in %lld s with the server idle before it (%.3f per second); "
                "DSP load mean %.1f %%, highest %.1f %%; machine load at the end %.2f\n",
                xruns, xruns / std::max(1e-9, last.at), idleXruns, static_cast<long long>(idleLength.count()),
                static_cast<double>(idleXruns) / static_cast<double>(idleLength.count()), loadSum / readings.size(),
                loadMax, loadAverage());
    if (quiet)
        std::printf("  output quiet after     %.2f s (peak %.6f in the last 100 ms)\n", quietAfter,
                    static_cast<double>(quietPeak));
    else
        std::printf("  output quiet after     never, within 20 s (peak %.6f in the last 100 ms)\n",
                    static_cast<double>(quietPeak));
    std::printf("  last press sounds      %s (peak %.4f at tambrix:out_1/out_2 in the 0.5 s after pressing pad 1)\n",
                sounded ? "yes" : "NO", static_cast<double>(lastPeak));
    // A few of the lines, once each, to tell what went wrong.
    QStringList shown;
    for (const QString& line : soakLog)
        if (!line.startsWith("Client from ") && !shown.contains(line) && shown.size() < 5)
            shown << line;
    for (const QString& line : shown)
        std::printf("    log: %s\n", line.toStdString().c_str());
    if (died)
        std::printf("  the server ENDED during the soak:\n%s\n", server.rest().toStdString().c_str());
    return died || !sounded ? 1 : 0;
}
