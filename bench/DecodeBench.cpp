// Decoding speed of whole sample files, in megabytes of sample data (the
// file's PCM at its own bit depth) per CPU second.
#include "BenchSamples.h"
#include "io/Decoder.h"

#include <benchmark/benchmark.h>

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
        if (fmodex::decodeFile(path.c_str(), audio) != FMOD_OK) {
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

} // namespace
