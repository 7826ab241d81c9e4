// Offline render speed of tambrix-render for a full 35-pad kit, in seconds of
// music per CPU second: the whole path (pre-loading, every press and release
// through the pad grid, mixing, writing the file).
#include "PatternRender.h"
#include "RenderRequest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sndfile.hh>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// 35 pads of the default 5 x 7 grid, each a decaying noise burst of its own
// length (0.2 to 1.6 s), every fifth one looping with a toggle.
bool writeKit(const QString& folder)
{
    QDir().mkpath(folder);
    QString ini = QStringLiteral("[Global]\ncolumns=5\nrows=7\n");
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (int pad = 1; pad <= 35; ++pad) {
        const int frames = 48000 * (2 + (pad * 3) % 15) / 10;
        std::vector<float> samples(2 * std::size_t(frames));
        for (int i = 0; i < frames; ++i) {
            const float level = 0.3f * std::exp(-4.0f * i / frames);
            samples[2 * std::size_t(i)] = level * noise(random);
            samples[2 * std::size_t(i) + 1] = level * noise(random);
        }
        const QString name = QStringLiteral("pad%1.wav").arg(pad);
        SndfileHandle file((folder + name).toStdString(), SFM_WRITE, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100);
        if (file.writef(samples.data(), frames) != frames)
            return false;
        const int column = (pad - 1) % 5 + 1, row = (pad - 1) / 5 + 1;
        ini += QStringLiteral("[button%1x%2]\naction=play\ndata=!%3\nvolume=0.5\npanning=%4\n")
                   .arg(column)
                   .arg(row)
                   .arg(name)
                   .arg((column - 3) / 2.0);
        if (pad % 5 == 0)
            ini += QStringLiteral("loop=on\nstoppolicy=2\n");
    }
    QFile file(folder + QStringLiteral("preset.ini"));
    return file.open(QIODevice::WriteOnly) && file.write(ini.toUtf8()) > 0;
}

void BM_Render35PadKit(benchmark::State& state)
{
    QTemporaryDir home;
    if (!home.isValid() || !writeKit(home.path() + QStringLiteral("/kit/"))) {
        state.SkipWithError("the kit could not be written");
        return;
    }
    // 32 steps that reach every pad, chords of three, 16 times: 64 s at 120 bpm.
    std::string pattern;
    for (int step = 0; step < 32; ++step) {
        const int a = step % 35 + 1, b = (step * 7 + 3) % 35 + 1, c = (step * 11 + 5) % 35 + 1;
        pattern += std::to_string(a) + "+" + std::to_string(b) + "+" + std::to_string(c) + " ";
    }
    RenderRequest request = parseRenderRequest(
        {home.path().toStdString(), "kit", pattern, home.path().toStdString() + "/out.wav", "--loops", "16"});
    const double musicSeconds = 32.0 * 16 * 60.0 / 120 / 4;
    for (auto _ : state) {
        const std::string failure = renderPattern(request);
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
    }
    state.counters["music_s_per_cpu_s"] =
        benchmark::Counter(musicSeconds, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_Render35PadKit)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
