// What one press costs on the event loop, in presses per CPU second: the
// keys read from the preset, the layer chosen, the channel started, through
// QSoundButtons::play on the real engine with the silent output. A pad with
// one sample (every preset before velocity layers) beside pads with four
// layers in two pairs of alternates and with the most layers a pad holds.
#include "QSoundButtons.h"
#include "SettingsHome.h"
#include "SoundSystem.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

QString presetText()
{
    // Channels are reused so that the presses do not fill the sound system.
    QString text = QStringLiteral("[Global]\ncolumns=3\nrows=1\n"
                                  "[button1x1]\naction=play\ndata=!a.wav\nchannelmode=reuse\n"
                                  "[button2x1]\naction=play\nchannelmode=reuse\nselect=roundrobin\n"
                                  "data=!a.wav\nvelocity=1-63\ndata2=!b.wav\nvelocity2=1-63\n"
                                  "data3=!a.wav\nvelocity3=64-127\ngain3=0.8\ndata4=!b.wav\nvelocity4=64-127\n"
                                  "[button3x1]\naction=play\nchannelmode=reuse\ndata=!a.wav\nvelocity=1-4\n");
    for (int layer = 2; layer <= 32; ++layer)
        text += QStringLiteral("data%1=!%2.wav\nvelocity%1=%3-%4\n")
                    .arg(layer)
                    .arg(layer % 2 ? "a" : "b")
                    .arg(layer * 4 - 3)
                    .arg(layer == 32 ? 127 : layer * 4);
    return text;
}

// One run of the engine with the kit loaded, for all the benchmarks.
struct PressRun
{
    PressRun()
        : home(QString(), presetText())
    {
        home.makeSample(QStringLiteral("p/a.wav"), 0.5);
        home.makeSample(QStringLiteral("p/b.wav"), 0.5);
        soundSystemInit(FMOD_OUTPUTTYPE_NOSOUND, 1024, 4);
        buttons.rows = 1;
        buttons.columns = 3;
        buttons.preloadSounds();
    }
    ~PressRun() { soundSystemClose(); }

    SettingsHome home;
    QSoundButtons buttons{nullptr};
};

PressRun& run()
{
    static PressRun shared;
    return shared;
}

void BM_PressOneSamplePad(benchmark::State& state)
{
    QSoundButtons& buttons = run().buttons;
    for (auto _ : state)
        buttons.play(1);
    state.counters["presses_per_cpu_s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PressFourLayersWithAlternates(benchmark::State& state)
{
    QSoundButtons& buttons = run().buttons;
    int velocity = 40;
    for (auto _ : state) {
        buttons.play(2, velocity);
        velocity = velocity == 40 ? 100 : 40;
    }
    state.counters["presses_per_cpu_s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PressThirtyTwoLayers(benchmark::State& state)
{
    QSoundButtons& buttons = run().buttons;
    int velocity = 1;
    for (auto _ : state) {
        buttons.play(3, velocity);
        velocity = velocity % 127 + 1;
    }
    state.counters["presses_per_cpu_s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_PressOneSamplePad);
BENCHMARK(BM_PressFourLayersWithAlternates);
BENCHMARK(BM_PressThirtyTwoLayers);

} // namespace
