// Mixing throughput on the offline path, in voice-frames per CPU second:
// every voice of the system plays a looped sound for the whole measurement.
#include "BenchSamples.h"
#include "MixKernels.h"
#include "OfflineRender.h"
#include "fmod.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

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
// pitched (rate 1.5) and panned voices, 0 for the sounds' own rate, centred;
// range(3): frames of the mixing block (64 is what a live JACK server at its
// shortest period asks for, so per-block costs show beside 1024); range(4):
// 1 when every voice has an end set on a frame of the DSP clock (far ahead,
// so it plays on), which sends it through the mixer's delayed path in every
// block, 0 for voices without a delay, whose cost must not change.
void BM_Mix(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    const int channels = static_cast<int>(state.range(1));
    const bool pitched = state.range(2) != 0;
    const int kBlock = static_cast<int>(state.range(3));
    const bool delayed = state.range(4) != 0;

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
        if (FMOD_System_CreateSound(system, path.c_str(),
                                    FMOD_LOOP_NORMAL | FMOD_2D | FMOD_SOFTWARE | FMOD_CREATESAMPLE, nullptr,
                                    &sound) != FMOD_OK) {
            state.SkipWithError("could not load the samples (is sox installed?)");
            FMOD_System_Release(system);
            return;
        }
        sounds.push_back(sound);
    }

    std::vector<float> out(2 * static_cast<size_t>(std::max(kBlock, 173)));
    for (int v = 0; v < voices; ++v) {
        FMOD_CHANNEL* channel = nullptr;
        FMOD_System_PlaySound(system, FMOD_CHANNEL_FREE, sounds[v % kSounds], 1, &channel);
        if (pitched) {
            FMOD_Channel_SetFrequency(channel, 48000.0f * 1.5f);
            FMOD_Channel_SetPan(channel, -1.0f + 2.0f * static_cast<float>(v % 17) / 16.0f);
        }
        FMOD_Channel_SetVolume(channel, 0.5f);
        if (delayed)
            FMOD_Channel_SetDelay(channel, FMOD_DELAYTYPE_DSPCLOCK_END, 1, 0); // 2^32 frames on: a day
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
    b->ArgNames({"voices", "channels", "pitched", "block", "delayed"});
    for (int pitched : {1, 0})
        for (int channels : {1, 2})
            for (int voices : {1, 64, 512, 4093})
                for (int block : {1024, 64})
                    b->Args({voices, channels, pitched, block, 0});
    // The delayed path beside the plain one, where per-voice costs show most.
    for (int pitched : {1, 0})
        for (int voices : {64, 4093})
            for (int block : {1024, 64})
                b->Args({voices, 1, pitched, block, 1});
}

BENCHMARK(BM_Mix)->Apply(mixArguments)->Unit(benchmark::kMicrosecond);

} // namespace

namespace {

// Each set of kernels the processor runs (0 is the portable one) alone on one
// 1024-frame run: range(1) channels, range(2) the pitch ratio in thousandths
// (1380 is the resampling of a 44.1 kHz sample at 48 kHz a little raised,
// 3000 one at which the vector kernels gather).
void BM_Kernel(benchmark::State& state)
{
    const std::vector<const fmodex::MixKernels*> all = fmodex::availableMixKernels();
    const size_t which = static_cast<size_t>(state.range(0));
    if (which >= all.size()) {
        state.SkipWithError("this processor has no such kernels");
        return;
    }
    const fmodex::MixKernels& kernels = *all[which];
    const int channels = static_cast<int>(state.range(1));
    const std::int64_t step = (static_cast<std::int64_t>(state.range(2)) << 32) / 1000;
    constexpr int kFrames = 1024;
    const std::int64_t length = (step * kFrames >> 32) + 64;
    std::vector<float> a(static_cast<size_t>(length) + 16), b(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<float>(i % 97) / 97.0f;
        b[i] = static_cast<float>(i % 89) / 89.0f;
    }
    std::vector<float> left(kFrames), right(kFrames);
    fmodex::MixSpan span;
    span.src[0] = a.data() + 8;
    span.src[1] = b.data() + 8;
    span.pos = std::int64_t(1) << 31;
    span.step = step;
    span.srcFrames = length;
    span.frames = kFrames;
    span.gainL = 0.3f;
    span.gainR = 0.6f;
    span.outL = left.data();
    span.outR = right.data();
    const fmodex::MixFunction mix = channels == 1 ? kernels.mono : kernels.stereo;
    for (auto _ : state) {
        benchmark::DoNotOptimize(mix(span));
        benchmark::ClobberMemory();
    }
    state.counters["voice_frames_per_s"] =
        benchmark::Counter(double(kFrames) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(kernels.name);
}

void kernelArguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"kernels", "channels", "ratio_milli"});
    const int sets = static_cast<int>(fmodex::availableMixKernels().size());
    for (int ratio : {1380, 3000})
        for (int channels : {1, 2})
            for (int k = 0; k < sets; ++k)
                b->Args({k, channels, ratio});
}

BENCHMARK(BM_Kernel)->Apply(kernelArguments);

} // namespace

namespace {

// The mixer's case at a live server's shortest period: many voices of one
// sound at a pitch ratio of 1.38, each a 64-frame span at a place of its
// own, all onto the same 64 frames of the bus. range(1) 1 mixes them two
// per pass (the mixer's way for voices that play on), 0 one after the
// other, for each set of kernels (range(0), 0 the portable one).
void BM_KernelPair(benchmark::State& state)
{
    const std::vector<const fmodex::MixKernels*> all = fmodex::availableMixKernels();
    const size_t which = static_cast<size_t>(state.range(0));
    if (which >= all.size()) {
        state.SkipWithError("this processor has no such kernels");
        return;
    }
    const fmodex::MixKernels& kernels = *all[which];
    const bool paired = state.range(1) != 0;
    constexpr int kVoices = 512, kFrames = 64, kLength = 88200;
    std::vector<float> sound(kLength + 2 * fmodex::kMixPadding);
    for (size_t i = 0; i < sound.size(); ++i)
        sound[i] = static_cast<float>(i % 101) / 101.0f - 0.5f;
    std::vector<float> left(kFrames), right(kFrames);
    std::vector<fmodex::MixSpan> spans(kVoices);
    const std::int64_t step = (std::int64_t(1380) << 32) / 1000;
    for (int v = 0; v < kVoices; ++v) {
        fmodex::MixSpan& s = spans[static_cast<size_t>(v)];
        s.src[0] = s.src[1] = sound.data() + fmodex::kMixPadding;
        s.srcFrames = kLength;
        s.step = step;
        s.pos = (static_cast<std::int64_t>(v) * 167 % (kLength - 200) << 32) + (std::int64_t(v) << 24);
        s.frames = kFrames;
        s.gainL = 0.3f;
        s.gainR = 0.4f;
        s.outL = left.data();
        s.outR = right.data();
    }
    for (auto _ : state) {
        if (paired) {
            for (int v = 0; v + 1 < kVoices; v += 2)
                kernels.monoPair(spans[static_cast<size_t>(v)], spans[static_cast<size_t>(v) + 1]);
        } else {
            for (const fmodex::MixSpan& s : spans)
                kernels.mono(s);
        }
        benchmark::ClobberMemory();
    }
    state.counters["voice_frames_per_s"] = benchmark::Counter(
        double(kVoices) * kFrames * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(kernels.name);
}

void pairArguments(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"kernels", "paired"});
    const int sets = static_cast<int>(fmodex::availableMixKernels().size());
    for (int k = 0; k < sets; ++k)
        for (int paired : {0, 1})
            b->Args({k, paired});
}

BENCHMARK(BM_KernelPair)->Apply(pairArguments);

} // namespace
