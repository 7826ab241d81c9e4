// The mixer live: the JACK output on a private dummy server at a 64-frame
// period, every voice playing a looped 2 s, 44.1 kHz mono sample resampled
// to the server's 48 kHz at a ratio of about 1.38 (cubic) and panned.
//
// The figure is voice-frames per CPU second of the whole process (getrusage:
// the JACK thread, the main thread and libjack's own), over a few seconds of
// real time, so it includes everything a live server pays per block. Cycles
// that ran over their period are the xruns the server reports meanwhile.
#include "BenchJackSystem.h"
#include "BenchSamples.h"
#include "fmod.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <thread>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void BM_JackLive(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    SoxSample s;
    s.rate = 44100;
    s.seconds = 2.0;
    s.synth = "sine 300-900";
    const std::string path = benchSample("live.wav", s);

    BenchJackSystem jack(path);
    if (jack.error()) {
        state.SkipWithError(jack.error());
        return;
    }
    FMOD_SYSTEM* const system = jack.system();
    FMOD_SOUND* const sound = jack.sound();
    JackFirstSound& listener = jack.listener();

    for (int v = 0; v < voices; ++v) {
        FMOD_CHANNEL* channel = nullptr;
        FMOD_System_PlaySound(system, FMOD_CHANNEL_FREE, sound, 1, &channel);
        FMOD_Channel_SetFrequency(channel, 44100.0f * 1.38f * 48000.0f / 44100.0f);
        FMOD_Channel_SetPan(channel, -1.0f + 2.0f * static_cast<float>(v % 17) / 16.0f);
        FMOD_Channel_SetVolume(channel, 0.5f);
        FMOD_Channel_SetPaused(channel, 0);
        // Starts spread over time, as presses are, so the voices read from
        // different parts of the sound and the command queue never fills.
        if (v % 128 == 127) {
            FMOD_System_Update(system);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    }
    FMOD_System_Update(system);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    double cpu = 0, wall = 0;
    unsigned long cycles = 0, xruns = 0;
    for (auto _ : state) {
        const double cpu0 = cpuSeconds();
        const unsigned long cycles0 = listener.cycles();
        const unsigned long xruns0 = listener.xruns();
        const auto t0 = std::chrono::steady_clock::now();
        // The main thread wakes now and then as a server's does, to drain
        // the mixer's events.
        for (int i = 0; i < 40; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            FMOD_System_Update(system);
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += cpuSeconds() - cpu0;
        cycles += listener.cycles() - cycles0;
        xruns += listener.xruns() - xruns0;
    }
    int playing = 0;
    FMOD_System_GetChannelsPlaying(system, &playing);
    if (playing != voices)
        state.SkipWithError("voices ended during the measurement");

    const double voiceFrames = static_cast<double>(voices) * static_cast<double>(cycles) * jack.periodFrames();
    state.counters["voice_frames_per_cpu_s"] = voiceFrames / cpu;
    state.counters["core_share_pct"] = 100.0 * cpu / wall;
    state.counters["cycles"] = static_cast<double>(cycles);
    state.counters["xruns"] = static_cast<double>(xruns);
}

BENCHMARK(BM_JackLive)->ArgName("voices")->Arg(4093)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
