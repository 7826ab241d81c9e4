// A second Link peer for the tests, in a process of its own: it joins the
// session at the tempo it is given and prints "peers N tempo T" whenever
// either changes. With a second tempo it sets that tempo once it has had a
// peer for half a second, or, when the third argument is "signal", each time
// it gets SIGUSR1 (going back and forth between the two). With "bars" among
// its arguments it also prints "bar B T" for every bar of 4 beats once it
// has begun: its beat B and the microsecond T of Link's clock it began on,
// as its own session state gives them. It ends when it is killed, or after
// a minute.
#include <ableton/Link.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr double kQuantum = 4.0;

volatile std::sig_atomic_t signals = 0;

void countSignal(int)
{
    signals = signals + 1;
}

bool hasArgument(int argc, char** argv, const char* word)
{
    for (int i = 2; i < argc; ++i)
        if (std::strcmp(argv[i], word) == 0)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TEMPO [LATER_TEMPO [signal]] [bars]\n", argv[0]);
        return 2;
    }
    const double tempo = std::atof(argv[1]);
    const double later = argc > 2 ? std::atof(argv[2]) : 0.0;
    const bool onSignal = hasArgument(argc, argv, "signal");
    const bool bars = hasArgument(argc, argv, "bars");
    std::signal(SIGUSR1, countSignal);
    ableton::Link link(tempo);
    link.enable(true);
    std::size_t shownPeers = ~std::size_t(0);
    double shownTempo = 0.0;
    bool changed = false;
    int signalsTaken = 0;
    double lastBar = -1e300;
    auto peerSince = std::chrono::steady_clock::time_point::max();
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < end) {
        const std::size_t peers = link.numPeers();
        const auto now = link.clock().micros();
        auto state = link.captureAppSessionState();
        if (peers != shownPeers || state.tempo() != shownTempo) {
            std::printf("peers %zu tempo %.2f\n", peers, state.tempo());
            std::fflush(stdout);
            shownPeers = peers;
            shownTempo = state.tempo();
        }
        if (bars) {
            // The bar begun last, while the tempo it began at still holds:
            // a bar is told within a turn of the loop after it began.
            const double bar = std::floor(state.beatAtTime(now, kQuantum) / kQuantum) * kQuantum;
            if (bar > lastBar) {
                if (lastBar > -1e300)
                    std::printf("bar %.0f %lld\n", bar,
                                static_cast<long long>(state.timeAtBeat(bar, kQuantum).count()));
                std::fflush(stdout);
                lastBar = bar;
            }
        }
        if (peers > 0 && peerSince == std::chrono::steady_clock::time_point::max())
            peerSince = std::chrono::steady_clock::now();
        const bool due =
            onSignal ? signals != signalsTaken
                     : !changed && std::chrono::steady_clock::now() - peerSince > std::chrono::milliseconds(500);
        if (later > 0.0 && due) {
            signalsTaken = signals;
            state.setTempo(state.tempo() == later ? tempo : later, now);
            link.commitAppSessionState(state);
            changed = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(onSignal || bars ? 2 : 20));
    }
    link.enable(false);
    return 0;
}
