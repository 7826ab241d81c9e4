// Mixing throughput on the offline path, in voice-frames per CPU second:
// every voice of the system plays a looped sound for the whole measurement.
#include "BenchSamples.h"
#include "MixKernels.h"
#include "OfflineRender.h"
#include "fmod.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kBlock = 1024;
constexpr int kSounds = 16; // a preset's worth of different samples

std::vector<std::string> loopSamples(int channels)
{
    std::vector<std::string> paths;
    for (int i = 0; i < kSounds; ++i) {
        SoxSample s;
        s.rate = 48000;
        s.seconds = 1.0;
        s.channels = channels;
        const std::string tone = "sine " + std::to_string(200 + 50 * i);
        s.synth = channels == 1 ? tone : tone + " " + tone;
        paths.push_back(benchSample("loop" + std::to_string(channels) + "_" + std::to_string(i) + ".wav", s));
    }
    return paths;
}

// state.range(0): voices; range(1): channels of the sounds; range(2): 1 for
// pitched (rate 1.5) and panned voices, 0 for the sounds' own rate, centred.
void BM_Mix(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    const int channels = static_cast<int>(state.range(1));
    const bool pitched = state.range(2) != 0;

    FMOD_SYSTEM* system = nullptr;
    FMOD_System_Create(&system);
    fmodex::setOfflineMode(system, 48000);
    FMOD_System_SetDSPBufferSize(system, kBlock, 4);
    if (FMOD_System_Init(system, 4093, FMOD_INIT_NORMAL, nullptr) != FMOD_OK) {
        state.SkipWithError("init failed");
        return;
    }
    std::vector<FMOD_SOUND*> sounds;
    for (const std::string& path : loopSamples(channels)) {
        FMOD_SOUND* sound = nullptr;
        if (FMOD_System_CreateSound(system, path.c_str(), FMOD_LOOP_NORMAL | FMOD_2D | FMOD_SOFTWARE | FMOD_CREATESAMPLE,
                                    nullptr, &sound) != FMOD_OK) {
            state.SkipWithError("could not load the samples (is sox installed?)");
            FMOD_System_Release(system);
            return;
        }
        sounds.push_back(sound);
    }

    std::vector<float> out(2 * kBlock);
    for (int v = 0; v < voices; ++v) {
        FMOD_CHANNEL* channel = nullptr;
        FMOD_System_PlaySound(system, FMOD_CHANNEL_FREE, sounds[v % kSounds], 1, &channel);
        if (pitched) {
            FMOD_Channel_SetFrequency(channel, 48000.0f * 1.5f);
            FMOD_Channel_SetPan(channel, -1.0f + 2.0f * static_cast<float>(v % 17) / 16.0f);
        }
        FMOD_Channel_SetVolume(channel, 0.5f);
        FMOD_Channel_SetPaused(channel, 0);
        // Spread the voices over the sounds' lengths, as real starts would be.
        if (v % 64 == 63)
            fmodex::renderOffline(system, out.data(), 173);
    }

    for (auto _ : state) {
        fmodex::renderOffline(system, out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    int playing = 0;
    FMOD_System_GetChannelsPlaying(system, &playing);
    if (playing != voices)
        state.SkipWithError("voices ended during the measurement");

    // A rate counter is divided by the CPU time of the measurement.
    state.counters["voice_frames_per_s"] = benchmark::Counter(
        static_cast<double>(voices) * kBlock * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(fmodex::mixKernelName());
    FMOD_System_Release(system);
}

void mixArguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"voices", "channels", "pitched"});
    for (int pitched : {1, 0})
        for (int channels : {1, 2})
            for (int voices : {1, 64, 512, 4093})
                b->Args({voices, channels, pitched});
}

BENCHMARK(BM_Mix)->Apply(mixArguments)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// The mono kernels alone on one 1024-frame run at rate 1.5, the processor's
// choice against the portable loop, to show what the vector path buys.
void BM_MonoKernel(benchmark::State& state, bool portable)
{
    const fmodex::MixKernels& kernels = portable ? fmodex::scalarMixKernels() : fmodex::mixKernels();
    std::vector<float> source(4096 + 16);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<float>(i % 97) / 97.0f;
    std::vector<float> left(1024), right(1024);
    fmodex::MixSpan span;
    span.src[0] = span.src[1] = source.data() + 8;
    span.step = (std::int64_t(3) << 32) / 2;
    span.frames = 1024;
    span.gainL = 0.3f;
    span.gainR = 0.6f;
    span.outL = left.data();
    span.outR = right.data();
    for (auto _ : state) {
        benchmark::DoNotOptimize(kernels.mono(span));
        benchmark::ClobberMemory();
    }
    state.counters["voice_frames_per_s"] =
        benchmark::Counter(1024.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(kernels.name);
}

BENCHMARK_CAPTURE(BM_MonoKernel, chosen, false);
BENCHMARK_CAPTURE(BM_MonoKernel, portable, true);

} // namespace
