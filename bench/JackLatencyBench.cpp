// The delay, in frames, from SetPaused(false) + Update on a paused channel to
// the first non-silent frame arriving at another client of a JACK server
// that runs at a 64-frame period, with a 64-frame mixing block.
//
// Counted in the cycles a listening client of our own processes: from the
// start of the first cycle after the call (the earliest the change can reach
// the graph) to the first non-silent frame. 0 means the sound starts in that
// cycle's first frame. A period's buffer is heard one period after its cycle
// starts, which adds the same 64 frames to any client's sound. The server's
// frame clock is not used: the dummy driver without real-time scheduling
// skips it ahead whenever it wakes late.
#include "BenchSamples.h"
#include "JackFirstSound.h"
#include "JackServer.h"
#include "fmod.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <thread>

namespace {

void BM_JackUnpauseDelay(benchmark::State& state)
{
    JackServer server(64, 48000);
    if (!server.running()) {
        state.SkipWithError("jackd could not be started");
        return;
    }
    SoxSample s;
    s.rate = 48000;
    s.seconds = 0.5;
    s.synth = "square 1"; // non-silent from its first frame
    const std::string path = benchSample("level.wav", s);

    FMOD_SYSTEM* system = nullptr;
    FMOD_System_Create(&system);
    FMOD_System_SetOutput(system, FMOD_OUTPUTTYPE_JACK);
    FMOD_System_SetDSPBufferSize(system, 64, 2);
    if (FMOD_System_Init(system, 4093, FMOD_INIT_NORMAL, nullptr) != FMOD_OK) {
        state.SkipWithError("JACK output did not start");
        FMOD_System_Release(system);
        return;
    }
    FMOD_SOUND* sound = nullptr;
    FMOD_System_CreateSound(system, path.c_str(), FMOD_LOOP_NORMAL | FMOD_CREATESAMPLE, nullptr, &sound);

    JackFirstSound listener;
    if (!listener.active() || !listener.connectFrom("tambrix:out_1")) {
        state.SkipWithError("capture client could not connect");
        FMOD_System_Release(system);
        return;
    }

    double total = 0, lowest = 1e9, highest = 0;
    for (auto _ : state) {
        FMOD_CHANNEL* channel = nullptr;
        FMOD_System_PlaySound(system, FMOD_CHANNEL_FREE, sound, 1, &channel);
        FMOD_Channel_SetPan(channel, -1.0f);
        // Let the paused start reach the mixer and the output go quiet.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        listener.arm();
        const unsigned long nextCycle = listener.cycles() + 1;
        FMOD_Channel_SetPaused(channel, 0);
        FMOD_System_Update(system);
        unsigned long cycle = 0;
        jack_nframes_t offset = 0;
        if (!listener.wait(std::chrono::seconds(5), cycle, offset)) {
            state.SkipWithError("no sound arrived");
            break;
        }
        const double delay = (static_cast<double>(cycle) - static_cast<double>(nextCycle)) * server.periodFrames() +
                             static_cast<double>(offset);
        total += delay;
        lowest = std::min(lowest, delay);
        highest = std::max(highest, delay);
        FMOD_Channel_Stop(channel);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    state.counters["delay_frames"] = benchmark::Counter(total, benchmark::Counter::kAvgIterations);
    state.counters["min_frames"] = lowest;
    state.counters["max_frames"] = highest;
    FMOD_System_Release(system);
}

BENCHMARK(BM_JackUnpauseDelay)->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace
