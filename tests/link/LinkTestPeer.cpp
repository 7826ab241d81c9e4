// A second Link peer for the tests, in a process of its own: it joins the
// session at the tempo it is given and prints "peers N tempo T" whenever
// either changes. With a second tempo it sets that tempo once it has had a
// peer for half a second. It ends when it is killed, or after a minute.
#include <ableton/Link.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s TEMPO [LATER_TEMPO]\n", argv[0]);
        return 2;
    }
    const double tempo = std::atof(argv[1]);
    const double later = argc > 2 ? std::atof(argv[2]) : 0.0;
    ableton::Link link(tempo);
    link.enable(true);
    std::size_t shownPeers = ~std::size_t(0);
    double shownTempo = 0.0;
    bool changed = false;
    auto peerSince = std::chrono::steady_clock::time_point::max();
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < end) {
        const std::size_t peers = link.numPeers();
        const double now = link.captureAppSessionState().tempo();
        if (peers != shownPeers || now != shownTempo) {
            std::printf("peers %zu tempo %.2f\n", peers, now);
            std::fflush(stdout);
            shownPeers = peers;
            shownTempo = now;
        }
        if (peers > 0 && peerSince == std::chrono::steady_clock::time_point::max())
            peerSince = std::chrono::steady_clock::now();
        if (later > 0.0 && !changed && std::chrono::steady_clock::now() - peerSince > std::chrono::milliseconds(500)) {
            auto state = link.captureAppSessionState();
            state.setTempo(later, link.clock().micros());
            link.commitAppSessionState(state);
            changed = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    link.enable(false);
    return 0;
}
