// Decoding speed of whole sample files, in megabytes of sample data (the
// file's PCM at its own bit depth) per CPU second.
#include "BenchSamples.h"
#include "OfflineRender.h"
#include "SoundPreparation.h"
#include "fmod.h"
#include "io/Decoder.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

void BM_Decode(benchmark::State& state, const char* extension)
{
    SoxSample s;
    s.rate = 44100;
    s.channels = 2;
    s.bits = 16;
    s.seconds = 10.0;
    s.synth = "pinknoise";
    s.effects = "vol 0.3";
    const std::string path = benchSample(std::string("decode.") + extension, s);
    if (path.empty()) {
        state.SkipWithError("sox could not make the sample");
        return;
    }
    double bytes = 0;
    for (auto _ : state) {
        fmodex::DecodedAudio audio;
        if (fmodex::decodeFile(path.c_str(), audio) != fmodex::DecodeStatus::Ok) {
            state.SkipWithError("decoding failed");
            return;
        }
        bytes += static_cast<double>(audio.frames.size()) * 2.0; // 16-bit samples
        benchmark::DoNotOptimize(audio.frames.data());
    }
    state.counters["MB_per_s"] = benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_Decode, wav, "wav")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Decode, flac, "flac")->Unit(benchmark::kMillisecond);

// A preset switch to a kit of 64 pads, each a 5 s stereo FLAC, loaded as the
// server loads a kit: range(0) 1 decodes them all at once beforehand
// (beginSoundPreload, as the server does), 0 one after another as each is
// created. Wall time per kit, since that is how long the switch keeps the
// new kit from being heard.
void BM_PreloadKit(benchmark::State& state)
{
    constexpr int kPads = 64;
    SoxSample s;
    s.rate = 44100;
    s.channels = 2;
    s.bits = 16;
    s.seconds = 5.0;
    s.synth = "pinknoise";
    s.effects = "vol 0.3";
    const std::string first = benchSample("pad0.flac", s);
    if (first.empty()) {
        state.SkipWithError("sox could not make the sample");
        return;
    }
    // Copies of one file: each is still opened and decoded on its own.
    std::vector<std::string> paths{first};
    for (int i = 1; i < kPads; ++i) {
        paths.push_back(benchSamples().path() + "/pad" + std::to_string(i) + ".flac");
        std::filesystem::copy_file(first, paths.back(), std::filesystem::copy_options::overwrite_existing);
    }

    FMOD_SYSTEM* system = nullptr;
    FMOD_System_Create(&system);
    fmodex::setOfflineMode(system, 48000);
    if (FMOD_System_Init(system, 64, FMOD_INIT_NORMAL, nullptr) != FMOD_OK) {
        state.SkipWithError("init failed");
        return;
    }
    const bool parallel = state.range(0) != 0;
    const FMOD_MODE mode = FMOD_CREATESAMPLE | FMOD_SOFTWARE;
    std::vector<fmodex::SoundFile> files;
    for (const std::string& path : paths)
        files.push_back(fmodex::SoundFile{path, mode});
    for (auto _ : state) {
        if (parallel)
            fmodex::beginSoundPreload(system, files);
        std::vector<FMOD_SOUND*> sounds;
        for (const std::string& path : paths) {
            FMOD_SOUND* sound = nullptr;
            if (FMOD_System_CreateSound(system, path.c_str(), mode, nullptr, &sound) != FMOD_OK) {
                state.SkipWithError("decoding failed");
                break;
            }
            sounds.push_back(sound);
        }
        if (parallel)
            fmodex::endSoundPreload(system);
        state.PauseTiming();
        for (FMOD_SOUND* sound : sounds)
            FMOD_Sound_Release(sound);
        state.ResumeTiming();
    }
    FMOD_System_Release(system);
}

BENCHMARK(BM_PreloadKit)
    ->ArgName("parallel")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
