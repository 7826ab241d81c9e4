// The delay, in frames, from SetPaused(false) + Update on a paused channel to
// the first non-silent frame arriving at another client of a JACK server
// that runs at a 64-frame period, with a 64-frame mixing block: the path a
// press takes once the server has turned its datagram into calls. Reported
// as median, 90th and 99th percentile in time from the call to the frame.
//
// Counted in the cycles a listening client of our own processes: from the
// start of the first cycle after the call (the earliest the change can reach
// the graph) to the first non-silent frame. 0 means the sound starts in that
// cycle's first frame. A period's buffer is heard one period after its cycle
// starts, which adds the same 64 frames to any client's sound. The server's
// frame clock is not used: the dummy driver without real-time scheduling
// skips it ahead whenever it wakes late.
#include "BenchJackSystem.h"
#include "BenchSamples.h"
#include "MonotonicClock.h"
#include "fmod.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

void BM_JackUnpauseDelay(benchmark::State& state)
{
    SoxSample s;
    s.rate = 48000;
    s.seconds = 0.5;
    s.synth = "square 1"; // non-silent from its first frame
    const std::string path = benchSample("level.wav", s);

    BenchJackSystem jack(path);
    if (jack.error()) {
        state.SkipWithError(jack.error());
        return;
    }
    FMOD_SYSTEM* const system = jack.system();
    FMOD_SOUND* const sound = jack.sound();
    JackFirstSound& listener = jack.listener();

    std::vector<double> delays, callToSound;
    for (auto _ : state) {
        FMOD_CHANNEL* channel = nullptr;
        FMOD_System_PlaySound(system, FMOD_CHANNEL_FREE, sound, 1, &channel);
        FMOD_Channel_SetPan(channel, -1.0f);
        // Let the paused start reach the mixer and the output go quiet.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        listener.arm();
        const unsigned long nextCycle = listener.cycles() + 1;
        const std::int64_t called = monotonicNanoseconds();
        FMOD_Channel_SetPaused(channel, 0);
        FMOD_System_Update(system);
        unsigned long cycle = 0;
        jack_nframes_t offset = 0;
        if (!listener.wait(std::chrono::seconds(5), cycle, offset)) {
            state.SkipWithError("no sound arrived");
            break;
        }
        const double delay = (static_cast<double>(cycle) - static_cast<double>(nextCycle)) * jack.periodFrames() +
                             static_cast<double>(offset);
        delays.push_back(delay);
        const std::int64_t heard = listener.foundNanoseconds();
        if (heard < called) {
            // The frame cannot have been heard before the call that made it:
            // a figure from such a run would be a lie.
            state.SkipWithError("FAILED: a sound heard before the call that started it; the clocks are wrong");
            break;
        }
        callToSound.push_back(static_cast<double>(heard - called) / 1000.0);
        FMOD_Channel_Stop(channel);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!delays.empty()) {
        const auto at = [](std::vector<double>& v, double q) {
            std::sort(v.begin(), v.end());
            return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
        };
        state.counters["median_frames"] = at(delays, 0.5);
        state.counters["max_frames"] = delays.back();
        // In time: from the call to the moment the listening client's
        // process callback saw the first sounding frame, both read from
        // CLOCK_MONOTONIC; it includes the wait for the next cycle and the
        // graph's work in it.
        state.counters["median_ms"] = at(callToSound, 0.5) / 1000.0;
        state.counters["p90_ms"] = at(callToSound, 0.9) / 1000.0;
        state.counters["p99_ms"] = at(callToSound, 0.99) / 1000.0;
    }
}

BENCHMARK(BM_JackUnpauseDelay)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace
