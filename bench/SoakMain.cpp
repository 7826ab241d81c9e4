// tambrix-soak: the real tambrix-server on the JACK output of a private JACK
// dummy server, pressed at a steady high rate for a long time (by default ten
// minutes at 20,000 presses per second over 16 pads). It prints what was sent
// and what the server's socket dropped, the server's resident memory and CPU
// time along the way, the xruns of the JACK graph, and whether a press still
// sounds at the JACK output afterwards.
//
//   tambrix-soak [--seconds N] [--rate PRESSES_PER_SECOND] [--period FRAMES] [--block FRAMES] [--developer 1]
//                [--log FILE]
//
// --period is the JACK server's period (64 frames), --block the server's
// mixing block, [System] bufferlength (64, as the demo home has it).
// --developer 1 runs the server in developer mode: a log line per press and
// per release, as a kit is tried out. --log keeps the server's log of the
// soak (without its stamps) in FILE, to count what it said.
//
// Exit status: 0 when the server lived through it and the last press sounded,
// 1 when not, 2 for bad arguments.

#include "JackGraphWatch.h"
#include "JackServer.h"
#include "LastPressCheck.h"
#include "MachineLoad.h"
#include "PressPacer.h"
#include "ProcessStatus.h"
#include "ServerProcess.h"
#include "SoakKit.h"
#include "UdpSocketQueue.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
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
    int block = 64;
    bool developer = false;
    std::string logPath; // where the soak's server log is kept; not kept when empty
};

bool parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; i += 2) {
        const std::string word = argv[i];
        if (i + 1 >= argc)
            return false;
        if (word == "--log") {
            options.logPath = argv[i + 1];
            if (options.logPath.empty())
                return false;
            continue;
        }
        char* end = nullptr;
        const double value = std::strtod(argv[i + 1], &end);
        if (*end != '\0' || !(value > 0))
            return false;
        if (word == "--seconds")
            options.seconds = value;
        else if (word == "--rate")
            options.rate = value;
        else if (word == "--period" && value >= 16 && value <= 8192)
            options.period = static_cast<int>(value);
        else if (word == "--block" && value >= 1 && value <= 8192)
            options.block = static_cast<int>(value);
        else if (word == "--developer" && value == 1)
            options.developer = true;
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

// Reads the server's output for the whole time (a line that comes early does
// not cut the wait short).
void readFor(ServerProcess& server, Clock::duration length)
{
    const auto until = Clock::now() + length;
    while (server.running() && Clock::now() < until)
        server.nextLine(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()) + 1ms);
}

// The server reads its socket in order, one datagram to its end before the
// next: once it greets a hello sent after the last release, it has read
// everything the socket kept. Behind more than a batch of presses the hello
// is answered at once, before them (see waitUntilCaughtUp). The hello is sent
// again should the queue have been full when it came. Seconds until the
// greeting, -1 without one.
double waitUntilHandled(ServerProcess& server, quint16 port)
{
    Controller greeter;
    const auto sentAt = Clock::now();
    for (int attempt = 0; attempt < 60 && server.running(); ++attempt) {
        greeter.send(port, datagram({3}));
        if (!server.waitForLineStartingWith("Client from ", 1s).isNull())
            return Seconds(Clock::now() - sentAt).count();
    }
    return -1;
}

// Every "come faster" line is followed by its "Caught up" line, which counts
// what was dropped, once the server has handled what it kept. Waits a little
// for the last of them.
void waitUntilCaughtUp(ServerProcess& server, int from)
{
    const auto until = Clock::now() + 5s;
    int overflows = 0, caughtUp = 0;
    for (int seen = from;;) {
        const QStringList& lines = server.lines();
        for (; seen < lines.size(); ++seen) {
            overflows += lines[seen].startsWith("Control datagrams come faster") ? 1 : 0;
            caughtUp += lines[seen].startsWith("Caught up with the control datagrams: ") ? 1 : 0;
        }
        if (overflows <= caughtUp || !server.running() || Clock::now() >= until)
            return;
        server.nextLine(100ms);
    }
}

// The log's lines, each text once with how often it came, most frequent
// first, for the lines that start with the prefix.
std::vector<std::pair<QString, int>> tally(const QStringList& lines, const QString& prefix)
{
    std::vector<std::pair<QString, int>> counts;
    for (const QString& line : lines) {
        if (!line.startsWith(prefix))
            continue;
        const auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == line; });
        if (it == counts.end())
            counts.emplace_back(line, 1);
        else
            ++it->second;
    }
    std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return counts;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "Usage: tambrix-soak [--seconds N] [--rate PRESSES_PER_SECOND] [--period FRAMES] [--block FRAMES] "
                     "[--developer 1] [--log FILE]\n");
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
    SoakKit kit(port, options.block, QByteArray(), options.developer);
    ServerProcess server(kit.home());
    if (server.waitForLineStartingWith("Listening on port ", 30s).isNull()) {
        std::fprintf(stderr, "tambrix-soak: the server did not start:\n%s\n", server.rawOutput().constData());
        return 1;
    }
    if (countStartingWith(server.lines(), "FMOD error") > 0 || !watch.hasPort("tambrix:out_1") ||
        !watch.hasPort("tambrix:out_2")) {
        std::fprintf(stderr, "tambrix-soak: the server did not start cleanly on JACK:\n%s\n",
                     server.rawOutput().constData());
        return 1;
    }
    const long long pid = server.pid();

    QStringList audio;
    for (const QString& line : server.lines())
        if (line.startsWith("output=") || line.startsWith("bufferlength=") || line.startsWith("numbuffers="))
            audio << line;
    std::printf("tambrix-soak: %.0f s of presses at %.0f per second on %d pads, press and release each; "
                "tambrix-server (pid %lld, %s) on a JACK dummy server at %d Hz with a %d-frame period (not "
                "real-time); machine load %.2f on %u processors\n",
                options.seconds, options.rate, SoakKit::pads, pid, audio.join(' ').toStdString().c_str(),
                jack.sampleRate(), jack.periodFrames(), loadAverage(), std::thread::hardware_concurrency());

    // The graph's own xruns with the server idle, to tell them from the soak's.
    const auto idleLength = 10s;
    const unsigned long xrunsBeforeIdle = watch.xruns();
    const MachineTimes idleStart = readMachineTimes();
    readFor(server, idleLength);
    const unsigned long idleXruns = watch.xruns() - xrunsBeforeIdle;
    const MachineTimes soakStart = readMachineTimes();

    PressPacer::Plan plan;
    plan.port = port;
    plan.pads = SoakKit::pads;
    plan.pressesPerSecond = options.rate;
    plan.length = Seconds(options.seconds);
    // Let go after half a round of the pads: each pad is released before it
    // is pressed again, as a finger would.
    plan.holdPresses = SoakKit::pads / 2;
    PressPacer pacer(plan);

    const auto start = Clock::now();
    const auto read = [&] {
        Reading r;
        r.at = Seconds(Clock::now() - start).count();
        r.process = readProcessStatus(pid);
        r.socket = readUdpSocketQueue(port);
        r.xruns = watch.xruns();
        r.dspLoad = watch.dspLoad();
        r.presses = pacer.pressesSent();
        return r;
    };
    std::vector<Reading> readings{read()};
    const Reading first = readings.front(); // a copy: readings grows
    std::printf("server, once a second (printed about every tenth of the run, and whenever its socket dropped):\n");
    printReading(first, first);
    pacer.start();

    // The server writes nothing per press outside developer mode; whatever
    // it does write is read here, so that a full pipe can never stall it.
    const int linesBefore = server.lines().size();
    const double printEvery = std::max(1.0, options.seconds / 10.0);
    double nextPrint = printEvery;
    auto nextReading = start + 1s;
    while (!pacer.finished() && server.running()) {
        server.nextLine(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::max(Clock::duration(1ms), nextReading - Clock::now())));
        if (Clock::now() < nextReading)
            continue;
        readings.push_back(read());
        const Reading& r = readings.back();
        const bool dropped = r.socket.drops > readings[readings.size() - 2].socket.drops;
        if (r.at + 0.5 >= nextPrint || dropped)
            printReading(r, first);
        if (r.at + 0.5 >= nextPrint)
            nextPrint += printEvery;
        nextReading += 1s;
    }
    pacer.stop();
    pacer.join();
    const MachineTimes soakEnd = readMachineTimes();

    const double handledAfter = server.running() ? waitUntilHandled(server, port) : -1;
    // A hello behind a flood is answered before the presses that wait, so the
    // line that counts what the server dropped may still be on its way.
    waitUntilCaughtUp(server, linesBefore);
    readings.push_back(read());
    const Reading& last = readings.back();
    std::printf("after the last release was handled:\n");
    printReading(last, first);
    // The greetings are the bench's own.
    const QStringList soakLog = server.lines().mid(linesBefore);
    const int soakLines = soakLog.size() - countStartingWith(soakLog, "Client from ");
    const int soakErrors = countStartingWith(soakLog, "FMOD error");

    const bool died = !server.running();
    const LastPressCheck tap = died ? LastPressCheck{} : checkLastPress(port);

    const double sending = pacer.sendingTime().count();
    const long long datagrams = pacer.pressesSent() + pacer.releasesSent();
    const long long dropped = last.socket.drops - first.socket.drops;
    // Beyond what it can handle the server drops the oldest datagrams it has
    // read, not the system: that is said once in its log, and how many when it
    // has caught up.
    long long ownDrops = 0;
    for (const QString& line : soakLog)
        if (line.startsWith("Caught up with the control datagrams: "))
            ownDrops += line.section(' ', 6, 6).toLongLong();
    std::printf("\nresults\n");
    std::printf("  presses sent           %lld in %.1f s (%.0f per second), releases sent %lld, send errors %lld, "
                "most presses behind schedule %lld\n",
                pacer.pressesSent(), sending, sending > 0 ? pacer.pressesSent() / sending : 0.0, pacer.releasesSent(),
                pacer.sendFailures(), pacer.mostBehind());
    if (dropped == 0 && ownDrops > 0)
        std::printf("  presses handled        fewer than the %lld sent (the server's socket dropped none of the %lld "
                    "datagrams, but its own queue did: below",
                    pacer.pressesSent(), datagrams);
    else if (dropped == 0)
        std::printf("  presses handled        %lld: all, and every release (the server's socket dropped none of the "
                    "%lld datagrams",
                    pacer.pressesSent(), datagrams);
    else
        std::printf("  presses handled        %lld to %lld: the server's socket dropped %lld of the %lld datagrams "
                    "(%.4f %%), presses and releases alike",
                    std::max(0LL, pacer.pressesSent() - dropped), pacer.pressesSent(), dropped, datagrams,
                    100.0 * static_cast<double>(dropped) / datagrams);
    if (handledAfter >= 0)
        std::printf("; a hello sent after them was answered in %.3f s)\n", handledAfter);
    else
        std::printf("; a hello sent after them was never answered)\n");
    // The server's log drops lines whole when its reader falls behind, and
    // says how many in a note before the next line it writes.
    long long logDropped = 0;
    for (const QString& line : soakLog)
        if (line.startsWith("(") && line.contains(" log lines were dropped: "))
            logDropped += line.mid(1).section(' ', 0, 0).toLongLong();
    std::printf("  server log lines       %d during the soak, %d of them FMOD errors; %lld more were dropped by the "
                "server's log (its standard output did not keep up)\n",
                soakLines, soakErrors, logDropped);
    const int overflows = countStartingWith(soakLog, "Control datagrams come faster");
    const int caughtUp = countStartingWith(soakLog, "Caught up with the control datagrams: ");
    if (ownDrops > 0)
        std::printf("  server's own queue     OVERFLOWED %d time(s): it dropped %lld of the %lld datagrams (%.4f %%), "
                    "the oldest waiting, beside what the system dropped\n",
                    std::max(overflows, caughtUp), ownDrops, datagrams,
                    100.0 * static_cast<double>(ownDrops) / static_cast<double>(datagrams));
    else if (overflows > 0)
        std::printf("  server's own queue     overflowed %d time(s), but how many it dropped is unknown: the line "
                    "that counts them is missing from its log (dropped by the log, or never written)\n",
                    overflows);
    else
        std::printf("  server's own queue     never overflowed: it dropped none\n");
    // The server lets the release of a press it dropped itself go with it;
    // one the system dropped it never saw.
    if (soakErrors > 0 && dropped > 0)
        std::printf("    (a held pad whose press the server's socket dropped is released anyway: the release stops a "
                    "channel that the release before already stopped, which the sound system reports as an invalid "
                    "handle)\n");
    for (const auto& [text, count] : tally(soakLog, "FMOD error"))
        std::printf("    %8d x %s\n", count, text.toStdString().c_str());
    QStringList shown; // a few of them, once each
    for (const QString& line : soakLog)
        if (!line.startsWith("Client from ") && !line.startsWith("FMOD error") && !shown.contains(line) &&
            shown.size() < 5)
            shown << line;
    for (const QString& line : shown)
        std::printf("    log: %s\n", line.toStdString().c_str());
    if (!options.logPath.empty()) {
        QFile file(QString::fromStdString(options.logPath));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write((soakLog.join('\n') + '\n').toUtf8());
            std::printf("  server log             the soak's %d lines are in %s\n", static_cast<int>(soakLog.size()),
                        options.logPath.c_str());
        } else {
            std::printf("  server log             cannot write %s: %s\n", options.logPath.c_str(),
                        file.errorString().toStdString().c_str());
        }
    }
    std::printf("  server CPU             %.1f s over %.1f s, %.0f %% of one core\n",
                last.process.cpuSeconds - first.process.cpuSeconds, last.at,
                100.0 * (last.process.cpuSeconds - first.process.cpuSeconds) / std::max(1e-9, last.at));

    std::vector<Reading> afterWarmUp;
    long long highest = 0;
    double loadSum = 0, loadMax = 0;
    for (const Reading& r : readings) {
        if (r.at >= options.seconds / 10.0)
            afterWarmUp.push_back(r);
        highest = std::max(highest, r.process.residentKiB);
        loadSum += r.dspLoad;
        loadMax = std::max(loadMax, static_cast<double>(r.dspLoad));
    }
    std::printf("  resident memory        start %lld KiB, end %lld KiB (%+lld KiB), highest %lld KiB; "
                "after the first tenth of the run %+.1f KiB per minute (least squares over %zu readings)\n",
                first.process.residentKiB, last.process.residentKiB,
                last.process.residentKiB - first.process.residentKiB, highest, residentSlope(afterWarmUp),
                afterWarmUp.size());
    const auto xruns = static_cast<long long>(last.xruns - first.xruns);
    std::printf("  JACK xruns             %lld during the soak (%.3f per second; a cycle began while a client was "
                "still in the one before); %lu in %lld s with the server idle before it (%.3f per second); "
                "DSP load mean %.1f %%, highest %.1f %%\n",
                xruns, static_cast<double>(xruns) / std::max(1e-9, last.at), idleXruns,
                static_cast<long long>(idleLength.count()),
                static_cast<double>(idleXruns) / static_cast<double>(idleLength.count()),
                loadSum / static_cast<double>(readings.size()), loadMax);
    std::printf("  machine                processors %.1f %% busy and %.1f %% stolen by the host during the soak, "
                "%.1f %% and %.1f %% while idle; load %.2f at the end\n",
                busyPercent(soakStart, soakEnd), stealPercent(soakStart, soakEnd), busyPercent(idleStart, soakStart),
                stealPercent(idleStart, soakStart), loadAverage());

    if (died) {
        std::printf("  the server ENDED during the soak:\n%s\n", server.rest().toStdString().c_str());
        return 1;
    }
    if (!tap.captured) {
        std::printf("  last press sounds      unknown: the server's JACK ports could not be captured\n");
        return 1;
    }
    if (tap.quiet)
        std::printf("  output quiet after     %.2f s (peak %.6f in the last 100 ms)\n", tap.quietAfter,
                    static_cast<double>(tap.quietPeak));
    else
        std::printf("  output quiet after     never, within 20 s (peak %.6f in the last 100 ms)\n",
                    static_cast<double>(tap.quietPeak));
    std::printf("  last press sounds      %s (peak %.4f at tambrix:out_1/out_2 in the 0.5 s after pressing pad 1)\n",
                tap.sounded ? "yes" : "NO", static_cast<double>(tap.tapPeak));
    return tap.sounded ? 0 : 1;
}
