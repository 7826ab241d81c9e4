#include "PatternRender.h"

#include "GridLimit.h"
#include "HomeDirectory.h"
#include "PadTimeline.h"
#include "PresetGrid.h"
#include "QSoundButtons.h"
#include "SettingRead.h"
#include "Settings.h"
#include "SettingsCodec.h"
#include "SettingsFileCheck.h"
#include "SoundSystem.h"
#include "fmod_tambrix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sndfile.hh>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Steps per beat: every step is a sixteenth note.
constexpr unsigned kStepsPerBeat = 4;
constexpr int kMaxBlockFrames = 512;
// The tail ends when nothing plays and the mix is silent, or after this long
// when a looping pad (a toggle left on) would play for ever.
constexpr double kMaxTailSeconds = 10.0;
constexpr float kSilence = 1.0e-5f;

// A progress bar on standard error, only on a terminal and only for renders
// long enough to wait for.
class ProgressBar
{
public:
    ProgressBar(long long total, unsigned rate)
        : total_(total)
        , shown_(isatty(2) && total > 5LL * rate)
    { }
    ~ProgressBar()
    {
        if (shown_)
            std::fputs("\n", stderr);
    }

    void update(long long done)
    {
        if (!shown_)
            return;
        const int percent = int(std::min<long long>(100, done * 100 / std::max<long long>(1, total_)));
        if (percent == last_)
            return;
        last_ = percent;
        const int filled = percent * 40 / 100;
        std::fprintf(stderr, "\r[%s%s] %3d%%", std::string(std::size_t(filled), '#').c_str(),
                     std::string(std::size_t(40 - filled), ' ').c_str(), percent);
        std::fflush(stderr);
    }

private:
    long long total_;
    bool shown_;
    int last_ = -1;
};

// The sound system of the render: offline, mixed only when asked.
class OfflineSoundSystem
{
public:
    OfflineSoundSystem(unsigned rate, int blockFrames)
    {
        ok_ = FMOD_System_Create(&fmodSystem) == FMOD_OK && fmodex::setOfflineMode(fmodSystem, int(rate)) == FMOD_OK &&
              FMOD_System_SetDSPBufferSize(fmodSystem, unsigned(blockFrames), 2) == FMOD_OK &&
              FMOD_System_Init(fmodSystem, 4093, FMOD_INIT_NORMAL, nullptr) == FMOD_OK;
    }
    ~OfflineSoundSystem() { soundSystemClose(); }
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

// Publishes a settings object through one of the shared pointers while it lives.
template<class Settings> class Published
{
public:
    Published(Settings*& shared, std::unique_ptr<Settings> settings)
        : shared_(shared)
        , settings_(std::move(settings))
    {
        shared_ = settings_.get();
    }
    ~Published() { shared_ = nullptr; }

private:
    Settings*& shared_;
    std::unique_ptr<Settings> settings_;
};

} // namespace

std::string renderPattern(const RenderRequest& request)
{
    const QString homeArgument = QString::fromLocal8Bit(request.home.c_str());
    if (!QFileInfo(homeArgument).isDir())
        return "'" + request.home + "' is not a directory";
    const QString home = QDir(homeArgument).absolutePath() + QDir::separator();
    setHomeDirectory(home);
    const QString preset = QString::fromLocal8Bit(request.preset.c_str());
    const QString presetPath = home + preset + QDir::separator() + QStringLiteral("preset.ini");
    if (!QFile::exists(presetPath))
        return "preset '" + request.preset + "' has no preset.ini in " + request.home;
    const QString problem = settingsFileProblem(presetPath);
    if (!problem.isEmpty())
        return presetPath.toStdString() + " cannot be read: " + problem.toStdString();

    // The main settings of a render: the preset named on the command line
    // (pre-loading takes "!" from there) and software mixing, whatever the
    // home's tambrix.ini says; nothing else of it matters offline.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return "no temporary folder for the render's settings";
    const QString mainPath = scratch.path() + QStringLiteral("/tambrix.ini");
    {
        QSettings main(mainPath, QSettings::IniFormat);
        main.setValue(settingPath(Setting::presetName), preset);
        main.setValue(settingPath(Setting::systemHardware), false);
        main.setValue(settingPath(Setting::systemDeveloper), false);
    }
    const Published main(mainSettings, openSettingsFile(mainPath));
    const Published presetFile(presetSettings, openPresetSettingsFile(presetPath));

    const auto [columns, rows, useMidi] = readPresetGrid(*presetSettings);
    const QString gridProblem = gridSizeProblem(rows, columns);
    if (!gridProblem.isEmpty())
        return "preset '" + request.preset + "' " + gridProblem.toStdString() + "; the server refuses it";
    if (useMidi)
        return "preset '" + request.preset +
               "' is a MIDI preset ([Global] usemidi is true); only sound presets can be rendered";

    const PadTimeline timeline =
        padTimeline(request.pattern, request.loops, request.bpm, kStepsPerBeat, request.rate, kMaxBlockFrames);
    const OfflineSoundSystem system(request.rate, timeline.blockFrames);
    if (!system.ok())
        return "the sound system cannot be set up offline";

    QSoundButtons buttons(nullptr);
    buttons.rows = rows;
    buttons.columns = columns;
    buttons.preloadSounds();

    const int format = request.format == RenderRequest::Format::Flac ? (SF_FORMAT_FLAC | SF_FORMAT_PCM_24)
                                                                     : (SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    SndfileHandle file(request.out, SFM_WRITE, format, 2, int(request.rate));
    if (file.error() != SF_ERR_NO_ERROR)
        return "'" + request.out + "' cannot be written: " + file.strError();
    // FLAC holds integers: what the limiter lets through is within full scale.
    file.command(SFC_SET_CLIPPING, nullptr, SF_TRUE);

    const int block = timeline.blockFrames;
    std::vector<float> mix;
    long long frame = 0;
    bool writeFailed = false;
    const auto renderTo = [&](long long until) {
        // Big chunks of whole blocks, so that short blocks cost no extra writes.
        while (frame < until && !writeFailed) {
            const long long chunk = std::min<long long>(until - frame, std::max(block, 8192 / block * block));
            mix.resize(std::size_t(2 * chunk));
            fmodex::renderOffline(fmodSystem, mix.data(), int(chunk));
            writeFailed = file.writef(mix.data(), chunk) != chunk;
            frame += chunk;
        }
    };

    const long long tailLimit = timeline.endFrame + static_cast<long long>(kMaxTailSeconds * request.rate);
    ProgressBar progress(timeline.endFrame, request.rate);
    for (const PadEvent& event : timeline.events) {
        renderTo(event.frame);
        progress.update(frame);
        if (event.press)
            buttons.play(event.pad, event.velocity);
        else
            buttons.stop(event.pad);
    }
    renderTo(timeline.endFrame);
    progress.update(frame);

    // The tail, block by block until nothing sounds any more.
    for (;;) {
        int playing = 0;
        FMOD_System_GetChannelsPlaying(fmodSystem, &playing);
        const long long start = frame;
        renderTo(std::min(tailLimit, frame + block));
        float peak = 0.0f;
        for (long long i = 0; i < 2 * (frame - start); ++i)
            peak = std::max(peak, std::fabs(mix[std::size_t(i)]));
        if ((playing == 0 && peak < kSilence) || frame >= tailLimit || writeFailed)
            break;
    }
    if (writeFailed)
        return "'" + request.out + "' could not be written completely";
    return std::string();
}
