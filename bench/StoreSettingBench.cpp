// How long storing the preset name in tambrix.ini takes, as a switch request
// does on the event loop: the name the file holds already (left alone), and
// another name each time (the checked write: a copy read back and renamed).
#include "SettingsWrite.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

const QByteArray mainIni = "; my home\n[Preset]\npreset=drums\n\n[Server]\nport=3455\nwebport=3455\n\n"
                           "[System]\noutput=jack\nbufferlength=256\nnumbuffers=2\nvolume=80\nmidiin=nanoPAD\n"
                           "\n[Link]\nenabled=false\n";

QString writeMain(const QTemporaryDir& dir)
{
    const QString path = dir.path() + QStringLiteral("/tambrix.ini");
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(mainIni);
    return path;
}

void BM_StorePresetNameItHolds(benchmark::State& state)
{
    const QTemporaryDir dir;
    const QString path = writeMain(dir);
    for (auto _ : state)
        if (!storeSetting(path, QStringLiteral("Preset/preset"), QStringLiteral("drums")).isEmpty())
            state.SkipWithError("not stored");
}
BENCHMARK(BM_StorePresetNameItHolds)->Unit(benchmark::kMicrosecond);

void BM_StoreAnotherPresetName(benchmark::State& state)
{
    const QTemporaryDir dir;
    const QString path = writeMain(dir);
    bool other = false;
    for (auto _ : state) {
        other = !other;
        const QString name = other ? QStringLiteral("gm-drums") : QStringLiteral("drums");
        if (!storeSetting(path, QStringLiteral("Preset/preset"), name).isEmpty())
            state.SkipWithError("not stored");
    }
}
BENCHMARK(BM_StoreAnotherPresetName)->Unit(benchmark::kMicrosecond);

} // namespace
