#include "PresetLoading.h"

#include "ButtonGrid.h"
#include "ConsoleLog.h"
#include "FileStamp.h"
#include "GridLimit.h"
#include "HomeDirectory.h"
#include "PadLayers.h"
#include "PresetGrid.h"
#include "PresetSections.h"
#include "PresetSwitching.h"
#include "ResultText.h"
#include "SettingRead.h"
#include "Settings.h"
#include "SoundBank.h"
#include "SoundSystem.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMetaObject>

#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace {

FMOD_MODE loopBit(const QString& loop)
{
    if (loop == QLatin1String("off"))
        return FMOD_LOOP_OFF;
    if (loop == QLatin1String("on"))
        return FMOD_LOOP_NORMAL;
    if (loop == QLatin1String("bidi"))
        return FMOD_LOOP_BIDI;
    return FMOD_LOOP_OFF;
}

QString presetFolderPrefix()
{
    SettingsGroup group(*mainSettings, QStringLiteral("Preset"));
    return homeDirectory() + readText(*mainSettings, Setting::presetName) + QDir::separator();
}

} // namespace

namespace {

// One sample file as it was when loaded: a reload decodes only what changed.
struct LoadedFileRecord
{
    QString path;
    std::optional<FileStamp> stamp; // none: no file there

    bool operator==(const LoadedFileRecord& other) const { return path == other.path && stamp == other.stamp; }
    bool operator<(const LoadedFileRecord& other) const
    {
        return std::tie(path, stamp) < std::tie(other.path, other.stamp);
    }
};

// What a pad was loaded from: the file of each of its layers, in order.
struct LoadedPad
{
    std::vector<LoadedFileRecord> files;
    FMOD_MODE mode;
    QString note;

    bool operator==(const LoadedPad& other) const
    {
        return files == other.files && mode == other.mode && note == other.note;
    }
};

std::map<int, LoadedPad> loadedPads;
// How many layers of loadedPads were loaded from each file as it was: what
// a reload looks at again and what is watched, each file once, however many
// pads of a big preset play it. Changed only by the two below.
std::map<LoadedFileRecord, int> loadedFiles;

void recordLoadedPad(int button, const LoadedPad& record)
{
    LoadedPad& entry = loadedPads[button];
    for (const LoadedFileRecord& file : entry.files) {
        const auto counted = loadedFiles.find(file);
        if (counted != loadedFiles.end() && --counted->second == 0)
            loadedFiles.erase(counted);
    }
    entry = record;
    for (const LoadedFileRecord& file : entry.files)
        ++loadedFiles[file];
}

void forgetLoadedPads()
{
    loadedPads.clear();
    loadedFiles.clear();
}

std::map<int, LoadedPadLayers> padLayers;
// The settings every entry of padLayers was read from: a reload that puts
// new settings in place keeps the layers of the pads whose groups read the
// same, and sets this once instead of in each.
const QSettings* padLayersSettings = nullptr;
// The preset file's sections as the pads now loaded were read from it;
// nothing when they are not known (the next reload then reads every pad).
std::optional<PresetSections> loadedSections;

LoadedFileRecord fileRecord(const QString& path)
{
    return {path, fileStamp(path.toStdString())};
}

// The line pieces that name a layer: nothing for layer 1, so that the lines
// of a pad with only data read as they always have.
QString layerPiece(int layer)
{
    return layer == 1 ? QString() : QStringLiteral(" layer=") + QString::number(layer);
}

struct LayerSample
{
    int number;
    QString data;
    bool expanded;
};

struct PadSample
{
    int button;
    std::vector<LayerSample> layers; // layer 1 first
    FMOD_MODE mode;
    QString note;
};

// A pad to load, and what it will be recorded as loaded from.
struct PlannedPad
{
    PadSample sample;
    LoadedPad record;
};

// A "play" pad of the preset as its settings say, its samples' paths
// expanded.
struct PresetPad
{
    PadSample sample;
    QString groupName;
    QString data;
    PadLayers layers;
};

FMOD_MODE baseModeBits()
{
    bool hardware;
    {
        SettingsGroup group(*mainSettings, QStringLiteral("System"));
        hardware = readBool(*mainSettings, Setting::systemHardware);
    }
    return hardware ? (FMOD_HARDWARE | FMOD_2D) : (FMOD_SOFTWARE | FMOD_2D);
}

// Every "play" pad of a rows x columns grid of the preset, in the buttons'
// order, or of the buttons in `only` (ascending); folderPrefix is what "!"
// stands for.
std::vector<PresetPad> readPresetPads(QSettings& preset, int rows, int columns, FMOD_MODE baseBits,
                                      const QString& folderPrefix, const std::vector<int>* only = nullptr)
{
    // Only the pads the preset writes a group for can play: a button without
    // one has an empty action. So the walk goes over the groups there are,
    // in the buttons' order, and a big grid with a few pads costs no more
    // than a small one.
    const std::vector<int> buttons = only ? *only : buttonsWithGroups(preset, gridButtonCount(rows, columns), columns);
    std::vector<PresetPad> pads;
    for (const int button : buttons) {
        QString data;
        FMOD_MODE loop;
        QString note;
        PadLayers layers;
        const QString groupName = QStringLiteral("button") + buttonGroupName(preset, button, columns);
        {
            SettingsGroup group(preset, groupName);
            if (readText(preset, Setting::padAction) != QLatin1String("play"))
                continue;
            data = readText(preset, Setting::padData);
            if (data.isEmpty())
                continue;
            loop = loopBit(readText(preset, Setting::padLoop));
            note = readText(preset, Setting::padNote);
            layers = readPadLayers(preset, data);
        }
        PadSample pad{button, {}, loop | baseBits, note};
        for (const PadLayer& layer : layers.layers) {
            QString path = layer.data;
            // Keywords first, so that a keyword's value may itself start with "!".
            const bool expanded = expandKeywords(path, preset);
            path.replace(QLatin1Char('!'), folderPrefix);
            pad.layers.push_back(LayerSample{layer.number, path, expanded});
        }
        pads.push_back(PresetPad{pad, groupName, data, layers});
    }
    return pads;
}

} // namespace

namespace {

// Each file once, however many pads or layers name it.
class FileList
{
public:
    void add(const PadSample& pad)
    {
        for (const LayerSample& layer : pad.layers)
            if (layer.expanded && listed_.insert({layer.data, pad.mode}).second)
                files.push_back(PreloadFile{layer.data.toStdString(), pad.mode});
    }

    std::vector<PreloadFile> files;

private:
    std::set<std::pair<QString, FMOD_MODE>> listed_;
};

std::vector<PreloadFile> filesOf(const std::vector<PadSample>& pads)
{
    FileList list;
    for (const PadSample& pad : pads)
        list.add(pad);
    return std::move(list.files);
}

// Each file looked at once per plan, however many pads name it.
class FileRecords
{
public:
    const LoadedFileRecord& of(const QString& path)
    {
        auto found = records_.find(path);
        if (found == records_.end())
            found = records_.emplace(path, fileRecord(path)).first;
        return found->second;
    }

private:
    std::map<QString, LoadedFileRecord> records_;
};

// What a pad read from the settings is to be recorded as loaded from.
LoadedPad recordOf(const PadSample& sample, FileRecords& records)
{
    LoadedPad record{{}, sample.mode, sample.note};
    for (const LayerSample& layer : sample.layers)
        record.files.push_back(layer.expanded ? records.of(layer.data) : fileRecord(QString()));
    return record;
}

} // namespace

// Every play pad of a preset's settings with what a reload makes of it, read
// on the worker that parsed them; the event loop then only compares each pad
// with what is loaded and puts the layers in place in one step.
struct PresetPadsAhead
{
    int rows;
    int columns;
    std::vector<PresetPad> pads;
    // What each of pads is to be recorded as loaded from, in their order.
    std::vector<LoadedPad> records;
    // The layers of pads as padLayers keeps them (the settings are set when
    // they are taken in); once taken, those they replaced.
    std::map<int, LoadedPadLayers> layers;
};

namespace {

// The pads a reload has to read again when only pad groups changed: those
// whose group changed, came or went, and those whose sample files changed.
std::vector<int> padsToRead(const std::set<QString>& groups, qint64 buttons, int columns, FileRecords& records)
{
    std::set<int> read;
    bool turned;
    {
        SettingsGroup group(*presetSettings, QStringLiteral("Global"));
        turned = readBool(*presetSettings, Setting::globalLandscape);
    }
    for (const QString& group : groups) {
        const int button = buttonOfGroup(group, columns, turned);
        if (button >= 1 && button <= buttons)
            read.insert(button);
    }
    std::set<LoadedFileRecord> changedFiles;
    for (const auto& file : loadedFiles)
        if (!file.first.path.isEmpty() && !(records.of(file.first.path) == file.first))
            changedFiles.insert(file.first);
    // The pads are walked only when a sample was saved.
    if (!changedFiles.empty())
        for (const auto& pad : loadedPads)
            for (const LoadedFileRecord& file : pad.second.files)
                if (changedFiles.count(file)) {
                    read.insert(pad.first);
                    break;
                }
    return std::vector<int>(read.begin(), read.end());
}

} // namespace

// What a load or reload is to do: the pads, and each file they need once.
struct SoundPlan
{
    int columns = 0;
    std::vector<PlannedPad> pads;
    std::vector<PreloadFile> files;
    std::optional<PresetSections> sections; // of the file the pads were read from
};

namespace {

// Reads the pads from the settings. onlyChanged: a reload, which loads a pad
// again only when one of its samples, its loop mode or its note differ from
// what it was loaded with. sections: the file's, as read just before the
// settings; with those of the last load, only the pad groups whose text
// changed (and the pads whose files changed) are read again.
SoundPlan planSounds(int rows, int columns, bool onlyChanged, std::optional<PresetSections> sections,
                     PresetPadsAhead* ahead = nullptr)
{
    const FMOD_MODE baseBits = baseModeBits();
    if (!onlyChanged)
        forgetLoadedPads();

    SoundPlan plan;
    plan.columns = columns;
    FileRecords records;
    const std::optional<std::set<QString>> changedGroups =
        onlyChanged && loadedSections && sections ? changedButtonGroups(*loadedSections, *sections) : std::nullopt;
    plan.sections = std::move(sections);
    // The layers kept read the same in the settings now in place, parsed
    // anew or not.
    padLayersSettings = presetSettings;
    // First every play button's samples from the settings, then all of them
    // decoded at once, then loaded and logged one after another in the
    // buttons' order, as if each had been decoded in its turn.
    FileList files;
    // Compared with what is loaded: a reload that another one superseded
    // before its sounds were ready loaded nothing.
    // What is not planned stays where it was read, to be freed there.
    // The pads come in the buttons' order, so what is loaded is walked
    // alongside them rather than looked up for each.
    auto loaded = loadedPads.begin();
    const auto take = [&](PadSample& sample, LoadedPad& record) {
        if (onlyChanged) {
            while (loaded != loadedPads.end() && loaded->first < sample.button)
                ++loaded;
            if (loaded != loadedPads.end() && loaded->first == sample.button && loaded->second == record)
                return;
        }
        files.add(sample);
        plan.pads.push_back(PlannedPad{std::move(sample), std::move(record)});
    };
    if (!changedGroups && ahead && ahead->rows == rows && ahead->columns == columns) {
        // All read on the worker: the old layers go back with it, to be
        // freed off the event loop.
        padLayers.swap(ahead->layers);
        for (std::size_t i = 0; i < ahead->pads.size(); ++i)
            take(ahead->pads[i].sample, ahead->records[i]);
        plan.files = std::move(files.files);
        return plan;
    }

    std::vector<int> only;
    if (changedGroups) {
        // The other pads read as they did: their layers stay as read.
        only = padsToRead(*changedGroups, gridButtonCount(rows, columns), columns, records);
        for (const int button : only)
            padLayers.erase(button);
    } else {
        padLayers.clear();
    }
    for (PresetPad& read : readPresetPads(*presetSettings, rows, columns, baseBits, presetFolderPrefix(),
                                          changedGroups ? &only : nullptr)) {
        padLayers[read.sample.button] =
            LoadedPadLayers{presetSettings, read.groupName, read.data, std::move(read.layers)};
        LoadedPad record = recordOf(read.sample, records);
        take(read.sample, record);
    }
    plan.files = std::move(files.files);
    return plan;
}

// Loads one planned pad, with its log lines. reload: a pad whose new sample
// does not load keeps the sound it had.
void installPad(const PlannedPad& planned, int columns, bool reload)
{
    {
        const PadSample& pad = planned.sample;
        recordLoadedPad(pad.button, planned.record);
        const QString suffix = buttonGroupName(pad.button, columns);
        for (const LayerSample& layer : pad.layers) {
            const QString pieces = suffix + layerPiece(layer.number);
            if (!layer.expanded)
                logMessage(QStringLiteral("Keyword expansion of button=") + pieces + QStringLiteral(" data=") +
                           layer.data + QStringLiteral(" gives a path longer than ") +
                           QString::number(kMaxExpandedLength) + QStringLiteral(" characters"));

            // No file has a name that long, so such a sample is reported as not
            // found; the empty path says so without handing the text to the kernel.
            const QString path = layer.expanded ? layer.data : QString();
            const bool hadSound = reload && soundOfLayer(pad.button, layer.number) != nullptr;
            if (reload)
                soundReload(pad.button, layer.number, path, pad.mode, pad.note);
            else if (layer.number == 1)
                soundLoad(pad.button, path, pad.mode, pad.note);
            else
                soundLoadLayer(pad.button, layer.number, path, pad.mode);
            const FMOD_RESULT loadResult = fmodResult;
            // Written after the load, so that an engine error line comes first.
            logMessage(QStringLiteral("Pre-loading sound: button=") + pieces + QStringLiteral(" data=") + layer.data +
                       QStringLiteral(" note=") + pad.note);
            // The engine's line above names no file; this one ties the reason to
            // the pad and the path, after the line that names them.
            if (loadResult == FMOD_OK)
                continue;
            const QString reason = QString::fromUtf8(fmodResultText(loadResult)).trimmed();
            if (hadSound)
                logMessage(QStringLiteral("Error: button=") + pieces + QStringLiteral(" was not reloaded: '") +
                           layer.data + QStringLiteral("' could not be loaded: ") + reason +
                           QStringLiteral(" (it plays on with the sound it had)"));
            else
                logMessage(QStringLiteral("Error: button=") + pieces + QStringLiteral(" has no sound: '") + layer.data +
                           QStringLiteral("' could not be loaded: ") + reason +
                           (layer.number == 1 && pad.layers.size() == 1
                                ? QStringLiteral(" (the pad stays silent)")
                                : QStringLiteral(" (its velocities play the nearest layer that loaded)")));
        }
        soundKeepLayers(pad.button, int(pad.layers.size()));
    }
}

// After the last pad: the plan's sections are what the pads now loaded were
// read from, and the sounds it replaced go.
void finishInstall(SoundPlan& plan, bool reload)
{
    loadedSections = std::move(plan.sections);
    if (reload)
        soundReleaseReplaced();
}

void forgetLoadedSections()
{
    loadedSections.reset();
}

// Loads the planned pads, with their log lines, in the buttons' order.
void installSounds(SoundPlan& plan, bool reload)
{
    for (const PlannedPad& planned : plan.pads)
        installPad(planned, plan.columns, reload);
    finishInstall(plan, reload);
}

} // namespace

PresetPadReader presetPadReader()
{
    const FMOD_MODE baseBits = baseModeBits();
    const QString folderPrefix = presetFolderPrefix();
    return [baseBits, folderPrefix](QSettings& preset, int rows, int columns) {
        auto ahead = std::make_shared<PresetPadsAhead>(
            PresetPadsAhead{rows, columns, readPresetPads(preset, rows, columns, baseBits, folderPrefix), {}, {}});
        FileRecords records;
        ahead->records.reserve(ahead->pads.size());
        for (const PresetPad& read : ahead->pads) {
            ahead->records.push_back(recordOf(read.sample, records));
            ahead->layers.emplace_hint(ahead->layers.end(), read.sample.button,
                                       LoadedPadLayers{nullptr, read.groupName, read.data, read.layers});
        }
        return ahead;
    };
}

void decodePresetAhead(const QString& presetName)
{
    QSettings preset(presetFilePath(presetName), QSettings::IniFormat);
    const auto [columns, rows, useMidi] = readPresetGrid(preset);
    // What cannot start, or plays no samples, has nothing to decode.
    if (preset.status() != QSettings::NoError || useMidi || !gridSizeProblem(rows, columns).isEmpty())
        return;
    std::vector<PadSample> pads;
    for (PresetPad& read :
         readPresetPads(preset, rows, columns, baseModeBits(), homeDirectory() + presetName + QDir::separator()))
        pads.push_back(std::move(read.sample));
    soundDecodeAhead(filesOf(pads));
}

void preloadSounds(int rows, int columns)
{
    const std::optional<QByteArray> bytes = readSettingsBytes(presetSettings->fileName());
    SoundPlan plan = planSounds(rows, columns, false, bytes ? cutIntoSections(*bytes) : std::nullopt);
    const SoundPreload preload(plan.files);
    installSounds(plan, false);
}

void reloadChangedSounds(int rows, int columns)
{
    SoundPlan plan = planSounds(rows, columns, true, std::nullopt);
    const SoundPreload preload(plan.files);
    installSounds(plan, true);
}

SoundReload::SoundReload(int rows, int columns, std::optional<PresetSections> sections,
                         const std::shared_ptr<PresetPadsAhead>& ahead, std::function<void()> installed)
    : plan_(std::make_unique<SoundPlan>(planSounds(rows, columns, true, std::move(sections), ahead.get())))
    , installed_(std::move(installed))
{
    // A zero timer rather than a posted call: the event loop serves its
    // sockets between two of its turns, so a press is heard between slices.
    slices_.setInterval(0);
    QObject::connect(&slices_, &QTimer::timeout, &context_, [this] { installSlice(); });
    // Posted from the worker to the event loop; dropped with context_ when
    // this reload is superseded or the run ends first.
    decoding_ = std::make_unique<SampleDecoding>(plan_->files, [this] {
        QMetaObject::invokeMethod(
            &context_, [this] { install(); }, Qt::QueuedConnection);
    });
    if (!decoding_->needed())
        install();
}

SoundReload::~SoundReload()
{
    stopInstalling();
    // The worker stops before what it reports to goes.
    decoding_.reset();
}

bool SoundReload::pending() const
{
    return plan_ != nullptr;
}

void SoundReload::supersede()
{
    stopInstalling();
    plan_.reset();
    if (decoding_)
        decoding_->cancel();
}

bool SoundReload::busy() const
{
    return decoding_ && !decoding_->finished();
}

QStringList SoundReload::samplePaths() const
{
    QStringList paths;
    if (plan_)
        for (auto pad = plan_->pads.begin() + std::ptrdiff_t(nextPad_); pad != plan_->pads.end(); ++pad)
            for (const LoadedFileRecord& file : pad->record.files)
                if (!file.path.isEmpty())
                    paths << file.path;
    return paths;
}

void SoundReload::install()
{
    if (!plan_) {
        // Superseded: what was decoded goes, and the worker is done.
        decoding_.reset();
        return;
    }
    // The decoded copies stay on offer until the last slice has taken its
    // pads' files.
    preload_ = std::make_unique<SoundPreload>(*decoding_);
    decoding_.reset();
    nextPad_ = 0;
    installSlice();
}

void SoundReload::installSlice()
{
    // A slice of pads per turn of the event loop, bounded in time: a full
    // grid of new pads would otherwise keep the server deaf for a second.
    constexpr qint64 kSliceNanoseconds = 8'000'000;
    constexpr std::size_t kPadsBetweenClockReads = 32;
    QElapsedTimer slice;
    slice.start();
    const std::vector<PlannedPad>& pads = plan_->pads;
    while (nextPad_ < pads.size()) {
        installPad(pads[nextPad_], plan_->columns, true);
        ++nextPad_;
        if (nextPad_ % kPadsBetweenClockReads == 0 && nextPad_ < pads.size() &&
            slice.nsecsElapsed() >= kSliceNanoseconds) {
            slices_.start();
            return;
        }
    }
    slices_.stop();
    finishInstall(*plan_, true);
    preload_.reset();
    plan_.reset();
    if (installed_)
        installed_();
}

void SoundReload::stopInstalling()
{
    if (!preload_)
        return;
    // Stopped between slices: some pads have the new sounds and the rest the
    // old, so the sections loaded match neither file, and the next reload
    // compares every pad with what it was loaded from.
    slices_.stop();
    preload_.reset();
    forgetLoadedSections();
    soundReleaseReplaced();
}

const LoadedPadLayers* loadedPadLayers(int button)
{
    const auto entry = padLayers.find(button);
    if (entry == padLayers.end())
        return nullptr;
    entry->second.settings = padLayersSettings;
    return &entry->second;
}

QStringList loadedSamplePaths()
{
    QStringList paths;
    for (const auto& file : loadedFiles)
        if (!file.first.path.isEmpty() && (paths.isEmpty() || paths.last() != file.first.path))
            paths << file.first.path;
    return paths;
}

bool expandKeywords(QString& text)
{
    return expandKeywords(text, *presetSettings);
}

bool expandKeywords(QString& text, QSettings& preset)
{
    // The scan runs over the text as it came in; replacements go to a copy, so
    // a value put in is never itself scanned for keywords. A value may still
    // hold its own name (a=%a%%a%): each later mention of it then doubles the
    // result, so the length is checked before every replacement.
    QString result = text;
    bool inKeyword = false;
    QString name;
    for (const QChar c : text) {
        if (c == QLatin1Char('%')) {
            if (inKeyword) {
                // The empty keyword ("%%") never has a value; QSettings would
                // also warn about an empty key.
                QString value;
                if (!name.isEmpty()) {
                    SettingsGroup group(preset, QStringLiteral("Keyword"));
                    value = keywordValue(preset, name).toString();
                }
                if (!value.isEmpty()) {
                    const QString reference = QLatin1Char('%') + name + QLatin1Char('%');
                    const qint64 grown =
                        result.size() + qint64(result.count(reference)) * (value.size() - reference.size());
                    if (grown > kMaxExpandedLength)
                        return false;
                    result.replace(reference, value);
                }
                inKeyword = false;
            } else {
                name.clear();
                inKeyword = true;
            }
        } else if (inKeyword) {
            name += c;
        }
    }
    text = result;
    return true;
}
