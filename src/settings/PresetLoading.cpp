#include "PresetLoading.h"

#include "ButtonGrid.h"
#include "ConsoleLog.h"
#include "GridLimit.h"
#include "HomeDirectory.h"
#include "PadLayers.h"
#include "PresetSwitching.h"
#include "ResultText.h"
#include "Settings.h"
#include "SoundBank.h"
#include "SoundSystem.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <map>
#include <set>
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
    return homeDirectory() + mainSettings->value(QStringLiteral("preset"), QString()).toString() + QDir::separator();
}

} // namespace

namespace {

// One sample file as it was when loaded: a reload decodes only what changed.
struct LoadedFileRecord
{
    QString path;
    qint64 size;
    qint64 modifiedMs;

    bool operator==(const LoadedFileRecord& other) const
    {
        return path == other.path && size == other.size && modifiedMs == other.modifiedMs;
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
std::map<int, LoadedPadLayers> padLayers;

LoadedFileRecord fileRecord(const QString& path)
{
    const QFileInfo file(path);
    return {path, file.exists() ? file.size() : -1, file.exists() ? file.lastModified().toMSecsSinceEpoch() : -1};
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
        hardware = mainSettings->value(QStringLiteral("hardware"), false).toBool();
    }
    return hardware ? (FMOD_HARDWARE | FMOD_2D) : (FMOD_SOFTWARE | FMOD_2D);
}

// Every "play" pad of a rows x columns grid of the preset, in the buttons'
// order; folderPrefix is what "!" stands for.
std::vector<PresetPad> readPresetPads(QSettings& preset, int rows, int columns, FMOD_MODE baseBits,
                                      const QString& folderPrefix)
{
    // Only the pads the preset writes a group for can play: a button without
    // one has an empty action. So the walk goes over the groups there are,
    // in the buttons' order, and a big grid with a few pads costs no more
    // than a small one.
    const std::vector<int> buttons = buttonsWithGroups(preset, gridButtonCount(rows, columns), columns);
    std::vector<PresetPad> pads;
    for (const int button : buttons) {
        QString data;
        FMOD_MODE loop;
        QString note;
        PadLayers layers;
        const QString groupName = QStringLiteral("button") + buttonGroupName(preset, button, columns);
        {
            SettingsGroup group(preset, groupName);
            if (preset.value(QStringLiteral("action"), QString()).toString() != QLatin1String("play"))
                continue;
            data = preset.value(QStringLiteral("data"), QString()).toString();
            if (data.isEmpty())
                continue;
            loop = loopBit(preset.value(QStringLiteral("loop"), QStringLiteral("off")).toString());
            note = preset.value(QStringLiteral("note"), QStringLiteral("C-5")).toString();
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

// Each file once, however many pads or layers name it.
std::vector<SoundPreload::File> filesOf(const std::vector<PadSample>& pads)
{
    std::vector<SoundPreload::File> files;
    std::set<std::pair<QString, FMOD_MODE>> listed;
    for (const PadSample& pad : pads)
        for (const LayerSample& layer : pad.layers)
            if (layer.expanded && listed.insert({layer.data, pad.mode}).second)
                files.push_back(SoundPreload::File{layer.data, pad.mode});
    return files;
}

// onlyChanged: a reload, which loads a pad again only when one of its
// samples, its loop mode or its note differ from what it was loaded with.
void loadSounds(int rows, int columns, bool onlyChanged)
{
    const FMOD_MODE baseBits = baseModeBits();
    if (!onlyChanged)
        loadedPads.clear();
    padLayers.clear();

    // First every play button's samples from the settings, then all of them
    // decoded at once, then loaded and logged one after another in the
    // buttons' order, as if each had been decoded in its turn.
    std::vector<PadSample> pads;
    for (PresetPad& read : readPresetPads(*presetSettings, rows, columns, baseBits, presetFolderPrefix())) {
        const int button = read.sample.button;
        padLayers[button] = LoadedPadLayers{presetSettings, read.groupName, read.data, read.layers};
        LoadedPad record{{}, read.sample.mode, read.sample.note};
        for (const LayerSample& layer : read.sample.layers)
            record.files.push_back(fileRecord(layer.expanded ? layer.data : QString()));
        if (onlyChanged) {
            const auto before = loadedPads.find(button);
            if (before != loadedPads.end() && before->second == record)
                continue;
        }
        loadedPads[button] = record;
        pads.push_back(std::move(read.sample));
    }

    const SoundPreload preload(filesOf(pads));

    for (const PadSample& pad : pads) {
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
            if (layer.number == 1)
                soundLoad(pad.button, path, pad.mode, pad.note);
            else
                soundLoadLayer(pad.button, layer.number, path, pad.mode);
            const FMOD_RESULT loadResult = fmodResult;
            // Written after the load, so that an engine error line comes first.
            logMessage(QStringLiteral("Pre-loading sound: button=") + pieces + QStringLiteral(" data=") + layer.data +
                       QStringLiteral(" note=") + pad.note);
            // The engine's line above names no file; this one ties the reason to
            // the pad and the path, after the line that names them.
            if (loadResult != FMOD_OK)
                logMessage(QStringLiteral("Error: button=") + pieces + QStringLiteral(" has no sound: '") + layer.data +
                           QStringLiteral("' could not be loaded: ") +
                           QString::fromUtf8(fmodResultText(loadResult)).trimmed() +
                           (layer.number == 1 && pad.layers.size() == 1
                                ? QStringLiteral(" (the pad stays silent)")
                                : QStringLiteral(" (its velocities play the nearest layer that loaded)")));
        }
        soundKeepLayers(pad.button, int(pad.layers.size()));
    }
}

} // namespace

void decodePresetAhead(const QString& presetName)
{
    QSettings preset(presetFilePath(presetName), QSettings::IniFormat);
    int columns;
    int rows;
    bool useMidi;
    {
        SettingsGroup group(preset, QStringLiteral("Global"));
        columns = preset.value(QStringLiteral("columns"), 5).toInt();
        rows = preset.value(QStringLiteral("rows"), 7).toInt();
        useMidi = preset.value(QStringLiteral("usemidi"), false).toBool();
    }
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
    loadSounds(rows, columns, false);
}

void reloadChangedSounds(int rows, int columns)
{
    loadSounds(rows, columns, true);
}

const LoadedPadLayers* loadedPadLayers(int button)
{
    const auto entry = padLayers.find(button);
    return entry == padLayers.end() ? nullptr : &entry->second;
}

QStringList loadedSamplePaths()
{
    QStringList paths;
    for (const auto& pad : loadedPads)
        for (const LoadedFileRecord& file : pad.second.files)
            if (!file.path.isEmpty())
                paths << file.path;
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
                    value = preset.value(name, QString()).toString();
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
