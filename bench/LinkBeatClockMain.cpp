// tambrix-link-beat-bench: what the Link beat clock costs the audio thread,
// in nanoseconds a block: the same offline mix of blocks of 16 frames (the
// default DSP buffer) with and without LinkSession giving the system its
// beats. Link is enabled, so the program first takes a network namespace of
// its own with only loopback up (as root): nothing of it leaves the machine.
#include "LinkSession.h"
#include "fmod_tambrix.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sched.h>

namespace {

constexpr int kBlock = 16;
constexpr int kBlocks = 600000; // 200 s of output at 48 kHz

double nanosPerBlock(FMOD_SYSTEM* system)
{
    std::vector<float> out(2 * kBlock);
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < kBlocks; ++b)
        fmodex::renderOffline(system, out.data(), kBlock);
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / kBlocks;
}

} // namespace

int main(int argc, char** argv)
{
    if (unshare(CLONE_NEWNET) != 0 || std::system("ip link set lo up") != 0 ||
        std::system("ip route add 224.0.0.0/4 dev lo") != 0) {
        std::fprintf(stderr, "needs a network namespace of its own (run as root): Link would reach the network\n");
        return 1;
    }
    QCoreApplication application(argc, argv);
    FMOD_SYSTEM* system = nullptr;
    if (FMOD_System_Create(&system) != FMOD_OK || fmodex::setOfflineMode(system, 48000) != FMOD_OK ||
        FMOD_System_SetDSPBufferSize(system, kBlock, 128) != FMOD_OK ||
        FMOD_System_Init(system, 64, FMOD_INIT_NORMAL, nullptr) != FMOD_OK) {
        std::fprintf(stderr, "no offline sound system\n");
        return 1;
    }
    const double plain = nanosPerBlock(system);
    double withBeats = 0.0;
    {
        LinkSession session(120.0);
        session.driveBeats(system, 4.0);
        withBeats = nanosPerBlock(system);
    }
    std::printf("empty block of %d frames: %.0f ns; with the Link beat clock: %.0f ns (%.0f ns a block, %.2f %% of "
                "the block's %.0f us)\n",
                kBlock, plain, withBeats, withBeats - plain, 100.0 * (withBeats - plain) / (kBlock * 1e9 / 48000),
                kBlock * 1e6 / 48000);
    FMOD_System_Release(system);
    return 0;
}
