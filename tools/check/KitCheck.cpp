#include "KitCheck.h"

#include "ButtonGrid.h"
#include "ChokeGroups.h"
#include "GridLimit.h"
#include "LaunchQuantize.h"
#include "ListenAddress.h"
#include "MasterVolume.h"
#include "MidiListParser.h"
#include "MidiOutput.h"
#include "MidiPadMap.h"
#include "NearestName.h"
#include "NoteTable.h"
#include "OutputTable.h"
#include "PadDrumKeys.h"
#include "PadLayers.h"
#include "PresetLoading.h"
#include "ResultText.h"
#include "Settings.h"
#include "SettingsCodec.h"
#include "SettingsFileCheck.h"
#include "VelocityCurve.h"
#include "fmod.h"
#include "fmod_tambrix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <RtMidi.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace {

// Keys the server reads, by group, with their types. "text" needs no check of
// its own beyond being one value (not a list).
using KeyTypes = std::vector<std::pair<const char*, const char*>>;

const std::vector<std::pair<const char*, KeyTypes>> mainGroups = {
    {"Preset", {{"preset", "text"}}},
    {"Server",
     {{"port", "integer"},
      {"presetsync", "boolean"},
      {"address", "address"},
      {"webport", "port"},
      {"webhosts", "hostnames"},
      {"oscport", "port"}}},
    {"System",
     {{"hardware", "boolean"},
      {"developer", "boolean"},
      {"output", "output"},
      {"bufferlength", "unsigned"},
      {"numbuffers", "integer"},
      {"midiport", "unsigned"},
      {"midiapi", "midiapi"},
      {"volume", "mastervolume"},
      {"autoreload", "boolean"},
      {"usemidi", "deprecated"}}},
    {"Link", {{"enabled", "boolean"}, {"tempo", "tempo"}, {"quantum", "quantum"}}},
};

const KeyTypes globalKeys = {{"columns", "integer"},   {"rows", "integer"},        {"usemidi", "boolean"},
                             {"landscape", "boolean"}, {"velcurve", "velcurve"},   {"chokefade", "chokefade"},
                             {"quantize", "quantize"}, {"quantizestop", "boolean"}};

const KeyTypes buttonKeys = {
    {"action", "action"},
    {"data", "text"},
    {"loop", "loop"},
    {"note", "note"},
    {"channelmode", "channelmode"},
    {"volume", "number"},
    {"panning", "number"},
    {"backwards", "boolean"},
    {"stoppolicy", "stoppolicy"},
    {"midiplay", "midi"},
    {"midistop", "midi"},
    {"label", "text"},
    {"velocity", "velocity"},
    {"gain", "number"},
    {"select", "select"},
    {"velcurve", "velcurve"},
    {"choke", "text"},
    {"chokefade", "chokefade"},
    {"midinote", "midinote"},
    {"quantize", "quantize"},
    {"quantizestop", "boolean"},
};

// The keys of velocity layers 2 and up: dataN, velocityN, gainN.
const char* const layerBases[] = {"data", "velocity", "gain"};

QStringList layerKeyNames()
{
    QStringList names;
    for (int number = 2; number <= kMaxPadLayers; ++number)
        for (const char* base : layerBases)
            names << layerKey(base, number);
    return names;
}

// A layer's key (velocity7) has the type of its first layer's (velocity).
QString layerBaseOf(const QString& key)
{
    static const QRegularExpression numbered(QStringLiteral("^(data|velocity|gain)(\\d+)$"));
    const QRegularExpressionMatch match = numbered.match(key);
    if (!match.hasMatch())
        return key;
    const int number = match.captured(2).toInt();
    return number >= 2 && number <= kMaxPadLayers && QString::number(number) == match.captured(2) ? match.captured(1)
                                                                                                  : key;
}

QString rangeText(const VelocityRange& range)
{
    return QString::number(range.low) + QLatin1Char('-') + QString::number(range.high);
}

QStringList namesOf(const KeyTypes& keys)
{
    QStringList names;
    for (const auto& key : keys)
        names << QString::fromLatin1(key.first);
    return names;
}

QString typeOf(const KeyTypes& keys, const QString& name)
{
    for (const auto& key : keys)
        if (name == QLatin1String(key.first))
            return QString::fromLatin1(key.second);
    return QString();
}

// A value as written: QSettings hands a value with unquoted commas over as a
// list, which the server's conversions turn into empty text or 0.
QString written(const QVariant& value)
{
    if (value.type() == QVariant::StringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString oneOf(const QStringList& values)
{
    QStringList q;
    for (const QString& v : values)
        q << quoted(v);
    return q.join(QStringLiteral(", "));
}

QString didYouMean(const QString& nearest)
{
    return nearest.isEmpty() ? QString() : QStringLiteral(" (did you mean ") + quoted(nearest) + QStringLiteral("?)");
}

QStringList noteNames()
{
    QStringList names;
    for (const NoteEntry& entry : noteTable)
        names << entry.name;
    return names;
}

} // namespace

KitCheck::KitCheck(const QString& home)
    : home_(home)
{ }

void KitCheck::add(const Where& where, const QString& problem)
{
    findings_.push_back({where.file, where.group, where.key, QString(), false, problem});
}

void KitCheck::add(const Where& where, const QString& value, const QString& problem)
{
    findings_.push_back({where.file, where.group, where.key, value, true, problem});
}

void KitCheck::checkValue(const Where& where, const QString& type, const QVariant& value)
{
    // Host names, one or a list: the server takes any.
    if (type == QLatin1String("hostnames"))
        return;
    const QString text = written(value);
    if (type == QLatin1String("chokefade")) {
        // A list is no number either: it too means the default.
        float milliseconds = 0;
        if (!chokeFadeFromSetting(value, milliseconds))
            add(where, text,
                QStringLiteral("is not a fade in milliseconds from 0 to ") + QString::number(kMaxChokeFadeMs) +
                    QStringLiteral(" (it means ") + QString::number(kDefaultChokeFadeMs) + QStringLiteral(")"));
        return;
    }
    const bool numeric = type == QLatin1String("integer") || type == QLatin1String("unsigned") ||
                         type == QLatin1String("number") || type == QLatin1String("stoppolicy") ||
                         type == QLatin1String("mastervolume");
    if (value.type() == QVariant::StringList && numeric) {
        add(where, text, QStringLiteral("is not a number (it reads as 0; the decimal mark is a point)"));
        return;
    }
    if (value.type() == QVariant::StringList) {
        add(where, text,
            QStringLiteral("is read as a list, which the server reads as empty; put the value in double quotes"));
        return;
    }
    bool ok = true;
    if (type == QLatin1String("boolean")) {
        static const QStringList plain = {"true", "false", "1", "0", "yes", "on"};
        if (text.isEmpty())
            add(where, text, QStringLiteral("is empty, which reads as false (not the default)"));
        else if (!plain.contains(text, Qt::CaseInsensitive))
            add(where, text,
                QStringLiteral("is not a boolean: it reads as ") +
                    (value.toBool() ? QStringLiteral("true") : QStringLiteral("false")) +
                    QStringLiteral("; write true or false"));
    } else if (type == QLatin1String("integer") || type == QLatin1String("stoppolicy")) {
        const int number = value.toInt(&ok);
        if (!ok)
            add(where, text, QStringLiteral("is not a whole number (it reads as 0)"));
        else if (type == QLatin1String("stoppolicy") && (number < 0 || number > 2))
            add(where, text, QStringLiteral("is not a stop policy: 0, 1 or 2"));
    } else if (type == QLatin1String("unsigned")) {
        value.toUInt(&ok);
        if (!ok)
            add(where, text, QStringLiteral("is not a whole number from 0 up (it reads as 0)"));
    } else if (type == QLatin1String("number")) {
        value.toFloat(&ok);
        if (!ok)
            add(where, text, QStringLiteral("is not a number (it reads as 0; the decimal mark is a point)"));
    } else if (type == QLatin1String("mastervolume")) {
        if (!masterVolumeFromSetting(value).valid)
            add(where, text,
                QStringLiteral("is not a number from 0 to ") + QString::number(MasterVolumeSetting::kMaximum));
    } else if (type == QLatin1String("output")) {
        if (!knownOutputName(text))
            add(where, text,
                QStringLiteral("is not an output name (it means auto)") +
                    didYouMean(nearestName(text, outputNameList().split(QStringLiteral(", ")))) +
                    QStringLiteral("; known: ") + outputNameList());
    } else if (type == QLatin1String("address")) {
        if (!listenAddressFromText(text))
            add(where, text, QStringLiteral("is not an IP address (such as 127.0.0.1); the server does not start"));
    } else if (type == QLatin1String("midiapi")) {
        if (!text.isEmpty() && midiApiFromName(text) == RtMidi::UNSPECIFIED)
            add(where, text, QStringLiteral("is not a MIDI system of this build (alsa, jack, or empty)"));
    } else if (type == QLatin1String("deprecated")) {
        add(where, text, QStringLiteral("is not read here; usemidi belongs in [Global] of the preset"));
    } else if (type == QLatin1String("loop")) {
        static const QStringList loops = {"off", "on", "bidi"};
        if (!loops.contains(text))
            add(where, text,
                QStringLiteral("is not one of ") + oneOf(loops) + QStringLiteral(" (it loads without a loop)") +
                    didYouMean(nearestName(text, loops)));
    } else if (type == QLatin1String("midinote")) {
        // Empty gives the pad no note on purpose; anything else must name one.
        if (!text.trimmed().isEmpty() && !midiNoteFromText(text))
            add(where, text,
                QStringLiteral("is not a MIDI note (0 to 127, or a note name from C-0 to D#10; the pad plays on no "
                               "note)"));
    } else if (type == QLatin1String("velcurve")) {
        VelocityCurve curve;
        if (!velocityCurveFromName(text, curve))
            add(where, text,
                QStringLiteral("is not one of ") + oneOf(velocityCurveNames()) + QStringLiteral(" (it means ") +
                    quoted(velocityCurveName(kDefaultVelocityCurve)) + QStringLiteral(")") +
                    didYouMean(nearestName(text, velocityCurveNames())));
    } else if (type == QLatin1String("quantize")) {
        PadQuantize quantize;
        if (!quantizeFromSetting(value, quantize))
            add(where, text,
                QStringLiteral("is not off, beat, bar or a number of beats above 0 up to ") +
                    QString::number(kMaxQuantizeBeats) + QStringLiteral(" (it means off)"));
    } else if (type == QLatin1String("tempo")) {
        double tempo = 0;
        if (!tempoFromSetting(value, tempo))
            add(where, text,
                QStringLiteral("is not a tempo from ") + QString::number(kMinTempo) + QStringLiteral(" to ") +
                    QString::number(kMaxTempo) + QStringLiteral(" beats a minute (it means ") +
                    QString::number(BeatTimeline{}.tempo) + QStringLiteral(")"));
    } else if (type == QLatin1String("quantum")) {
        double quantum = 0;
        if (!quantumFromSetting(value, quantum))
            add(where, text,
                QStringLiteral("is not a number of beats to a bar above 0 up to ") + QString::number(kMaxQuantum) +
                    QStringLiteral(" (it means ") + QString::number(BeatTimeline{}.quantum) + QStringLiteral(")"));
    } else if (type == QLatin1String("channelmode")) {
        static const QStringList modes = {"free", "reuse"};
        if (!modes.contains(text))
            add(where, text, QStringLiteral("is not one of ") + oneOf(modes) + QStringLiteral(" (it means free)"));
    } else if (type == QLatin1String("action")) {
        static const QStringList actions = {"play", "stop", "stopall"};
        if (!actions.contains(text))
            add(where, text,
                QStringLiteral("is not one of ") + oneOf(actions) + QStringLiteral(" (a press does nothing)") +
                    didYouMean(nearestName(text, actions)));
    } else if (type == QLatin1String("velocity")) {
        VelocityRange range;
        if (!parseVelocityRange(text, range))
            add(where, text,
                QStringLiteral("is not a velocity range LO-HI from 1 to 127, such as 1-63 (it reads as ") +
                    defaultVelocityText() + QStringLiteral(")"));
    } else if (type == QLatin1String("select")) {
        static const QStringList selects = {"roundrobin", "random"};
        if (!selects.contains(text))
            add(where, text,
                QStringLiteral("is not one of ") + oneOf(selects) + QStringLiteral(" (it means roundrobin)") +
                    didYouMean(nearestName(text, selects)));
    } else if (type == QLatin1String("note")) {
        float ratio = -1.0f;
        noteLookup(ratio, text);
        if (ratio < 0.0f)
            add(where, text,
                QStringLiteral("is not a note name (G#-1 to D#10, middle C is C-5, sharps as C#5)") +
                    didYouMean(nearestName(text, noteNames())));
    } else if (type == QLatin1String("midi")) {
        for (const MidiListMessage& message : parseMidiList(text)) {
            for (const MidiListByte& byte : message) {
                if (!byte.converts) {
                    add(where, text,
                        QStringLiteral("holds ") + quoted(byte.text) +
                            QStringLiteral(", which is not a byte (decimal, or hexadecimal as 0x90)"));
                    return;
                }
                if (byte.value > 255) {
                    add(where, text,
                        QStringLiteral("holds ") + byte.text +
                            QStringLiteral(", beyond 255, the largest value of a byte"));
                    return;
                }
            }
        }
    }
}

void KitCheck::checkUnknownKeys(const QString& file, const QString& group, const QStringList& keys,
                                const QStringList& known, const std::map<QString, QStringList>& elsewhere)
{
    for (const QString& key : keys) {
        if (known.contains(key))
            continue;
        QString hint;
        for (const auto& [other, names] : elsewhere)
            if (other != group && names.contains(key))
                hint = QStringLiteral(" (it belongs in [") + other + QStringLiteral("])");
        if (hint.isEmpty())
            hint = didYouMean(nearestName(key, known));
        add({file, group, key}, QStringLiteral("is a key the server never reads") + hint);
    }
}

bool KitCheck::checkMain()
{
    const QString file = QStringLiteral("tambrix.ini");
    const QString path = home_ + file;
    files_ << file;
    if (!QFile::exists(path)) {
        add({file, {}, {}}, QStringLiteral("is not found in the home directory"));
        return false;
    }
    const QString problem = settingsFileProblem(path);
    if (!problem.isEmpty()) {
        add({file, {}, {}}, QStringLiteral("cannot be read: ") + problem);
        return false;
    }
    if (QFileInfo(path).size() == 0) {
        add({file, {}, {}}, QStringLiteral("is empty, so the server does not start"));
        return false;
    }
    const auto settings = openSettingsFile(path);
    std::map<QString, QStringList> known;
    for (const auto& [group, keys] : mainGroups)
        known[QString::fromLatin1(group)] = namesOf(keys);

    for (const QString& key : settings->childKeys())
        add({file, {}, key}, QStringLiteral("is outside any group, where the server never reads it"));
    for (const QString& group : settings->childGroups()) {
        settings->beginGroup(group);
        const QStringList keys = settings->childKeys();
        const QStringList subgroups = settings->childGroups();
        QVariantMap values;
        for (const QString& key : keys)
            values[key] = settings->value(key);
        settings->endGroup();
        const auto entry = known.find(group);
        if (entry == known.end()) {
            QStringList groups;
            for (const auto& g : known)
                groups << g.first;
            add({file, group, {}},
                QStringLiteral("is a group the server never reads") + didYouMean(nearestName(group, groups)));
            continue;
        }
        for (const QString& sub : subgroups)
            add({file, group, sub}, QStringLiteral("holds a \"/\", so the server never reads it"));
        checkUnknownKeys(file, group, keys, entry->second, known);
        for (const auto& [g, keyTypes] : mainGroups) {
            if (group != QLatin1String(g))
                continue;
            for (const QString& key : keys) {
                const QString type = typeOf(keyTypes, key);
                if (!type.isEmpty())
                    checkValue({file, group, key}, type, values[key]);
            }
        }
    }
    currentPreset_ = settings->value(QStringLiteral("Preset/preset"), QString()).toString();
    midiApi_ = settings->value(QStringLiteral("System/midiapi"), QString()).toString();
    midiPort_ = settings->value(QStringLiteral("System/midiport"), 0u).toUInt();
    mainRead_ = true;
    checkSoundBuffer(*settings);
    checkServerPorts(*settings);
    return true;
}

// The buffer as the server hands it to the sound system, asked of the sound
// system itself: what it refuses, the server logs as an FMOD error at start.
void KitCheck::checkSoundBuffer(QSettings& settings)
{
    SettingsGroup group(settings, QStringLiteral("System"));
    const QVariant lengthValue = settings.value(QStringLiteral("bufferlength"), 16u);
    const QVariant countValue = settings.value(QStringLiteral("numbuffers"), 128);
    FMOD_SYSTEM* system = nullptr;
    if (FMOD_System_Create(&system) != FMOD_OK)
        return;
    const FMOD_RESULT result = FMOD_System_SetDSPBufferSize(system, lengthValue.toUInt(), countValue.toInt());
    FMOD_System_Release(system);
    if (result == FMOD_OK)
        return;
    add({QStringLiteral("tambrix.ini"), QStringLiteral("System"), QStringLiteral("bufferlength")}, written(lengthValue),
        QStringLiteral("with numbuffers ") + quoted(written(countValue)) +
            QStringLiteral(" is refused by the sound system: the server logs FMOD error ") + QString::number(result) +
            QStringLiteral(" (") + QString::fromUtf8(fmodResultText(result)).trimmed() +
            QStringLiteral(") and plays with a buffer of its own choice"));
}

// The ports of [Server] beside the control port, as the server takes them:
// one that is no port, or that cannot work where it is, is logged and off.
void KitCheck::checkServerPorts(QSettings& settings)
{
    SettingsGroup group(settings, QStringLiteral("Server"));
    const int udpPort = settings.value(QStringLiteral("port"), 3455).toInt() & 0xFFFF;
    const std::optional<QHostAddress> address =
        listenAddressFromText(settings.value(QStringLiteral("address"), QString()).toString().trimmed());
    const bool oneAddress = address && *address != QHostAddress(QHostAddress::Any);
    const auto port = [&](const QString& key, int fallback) {
        const QVariant value = settings.value(key);
        if (!value.isValid())
            return fallback;
        bool ok = false;
        const int number = value.toString().trimmed().toInt(&ok);
        if (ok && number >= 0 && number <= 65535)
            return number;
        add({QStringLiteral("tambrix.ini"), QStringLiteral("Server"), key}, written(value),
            QStringLiteral("is not a port number from 0 to 65535; the server turns it off"));
        return 0;
    };
    const Where osc{QStringLiteral("tambrix.ini"), QStringLiteral("Server"), QStringLiteral("oscport")};
    const int oscPort = port(osc.key, 0);
    if (oscPort != 0 && oscPort == udpPort)
        add(osc, QString::number(oscPort), QStringLiteral("is the UDP port of the control datagrams; OSC is off"));
    else if (oscPort != 0 && oneAddress)
        add(osc, QString::number(oscPort),
            QStringLiteral("cannot listen on one address only ([Server] address is set); OSC is off"));
    if (port(QStringLiteral("webport"), udpPort) == 65535)
        add({QStringLiteral("tambrix.ini"), QStringLiteral("Server"), QStringLiteral("webport")},
            QStringLiteral("65535"),
            QStringLiteral("leaves no port above it for the pad page's WebSocket; the page is off"));
}

void KitCheck::checkButton(const QString& file, const QString& group, int rows, int columns, bool useMidi,
                           const QString& presetFolder)
{
    const QString suffix = group.mid(int(qstrlen("button")));
    const qint64 buttons = qint64(rows) * columns;
    const int button = buttonFromGroupName(suffix, columns);
    if (button < 1 || button > buttons) {
        add({file, group, {}}, QStringLiteral("is outside the grid of ") + QString::number(columns) +
                                   QStringLiteral(" columns and ") + QString::number(rows) +
                                   QStringLiteral(" rows, so no pad reads it"));
        return;
    }
    const QString canonical = buttonGroupName(button, columns);
    if (canonical != suffix) {
        add({file, group, {}}, QStringLiteral("is never read: pad ") + QString::number(button) +
                                   QStringLiteral(" reads [button") + canonical + QStringLiteral("]"));
        return;
    }

    presetSettings->beginGroup(group);
    const QStringList keys = presetSettings->childKeys();
    QVariantMap values;
    for (const QString& key : keys)
        values[key] = presetSettings->value(key);
    presetSettings->endGroup();

    const QString action = values.value(QStringLiteral("action")).toString();
    QString data = values.value(QStringLiteral("data")).toString();
    PadLayers layers;
    {
        SettingsGroup open(*presetSettings, group);
        layers = readPadLayers(*presetSettings, data);
    }
    const std::vector<int> unread = unreadLayerNumbers(keys, int(layers.layers.size()));

    QStringList known = namesOf(buttonKeys) + layerKeyNames();
    for (int number : unread)
        known << layerKey("data", number);
    checkUnknownKeys(file, group, keys, known, {{group, known}});
    for (const QString& key : keys) {
        const QString type = typeOf(buttonKeys, layerBaseOf(key));
        if (!type.isEmpty())
            checkValue({file, group, key}, type, values[key]);
    }

    if (useMidi)
        return;
    if (action != QLatin1String("play")) {
        if (action == QLatin1String("stop") && !data.isEmpty())
            checkStopList(file, group, data, columns, buttons);
        return;
    }
    if (data.isEmpty())
        add({file, group, QStringLiteral("data")},
            QStringLiteral("is missing: a \"play\" pad needs a sample, or it stays silent"));
    const QString firstMissing = layerKey("data", int(layers.layers.size()) + 1);
    for (int number : unread)
        add({file, group, layerKey("data", number)},
            number > kMaxPadLayers ? QStringLiteral("is never read: a pad holds at most ") +
                                         QString::number(kMaxPadLayers) + QStringLiteral(" layers")
                                   : QStringLiteral("is never read: there is no ") + firstMissing +
                                         QStringLiteral(", and a pad's layers stop at the first one missing"));
    if (data.isEmpty())
        return;
    for (int number = int(layers.layers.size()) + 1; number <= kMaxPadLayers; ++number)
        for (const char* base : {"velocity", "gain"})
            if (number > 1 && keys.contains(layerKey(base, number)))
                add({file, group, layerKey(base, number)}, QStringLiteral("is never read: the pad has no layer ") +
                                                               QString::number(number) + QStringLiteral(" (") +
                                                               layerKey("data", number) + QStringLiteral(")"));

    for (const PadLayer& layer : layers.layers)
        checkSample({file, group, layerKey("data", layer.number)}, layer.data, presetFolder);
    checkVelocityRanges(file, group, layers);
}

void KitCheck::checkVelocityRanges(const QString& file, const QString& group, const PadLayers& layers)
{
    // Ranges that meet without being equal: neither alternates nor apart, so
    // some velocities can never reach the later layer.
    const std::vector<PadLayer>& all = layers.layers;
    for (std::size_t j = 1; j < all.size(); ++j) {
        for (std::size_t i = 0; i < j; ++i) {
            const VelocityRange& a = all[i].range;
            const VelocityRange& b = all[j].range;
            if (!all[i].rangeValid || !all[j].rangeValid || a == b || a.high < b.low || b.high < a.low)
                continue;
            const VelocityRange shared{std::max(a.low, b.low), std::min(a.high, b.high)};
            add({file, group, layerKey("velocity", all[j].number)}, all[j].velocityText,
                QStringLiteral("overlaps ") + quoted(all[i].velocityText) + QStringLiteral(" of ") +
                    layerKey("velocity", all[i].number) + QStringLiteral(": velocities ") + rangeText(shared) +
                    QStringLiteral(" play ") + layerKey("data", all[i].number) +
                    QStringLiteral(" (only equal ranges are alternates)"));
            break;
        }
    }
    // Velocities no range holds: a hit there plays the nearest layer below.
    bool covered[128] = {};
    for (const PadLayer& layer : all)
        for (int v = layer.range.low; v <= layer.range.high; ++v)
            covered[v] = true;
    for (int v = 1; v <= 127; ++v) {
        if (covered[v])
            continue;
        int end = v;
        while (end < 127 && !covered[end + 1])
            ++end;
        add({file, group, {}}, QStringLiteral("velocities ") + rangeText({v, end}) +
                                   QStringLiteral(" fall in no layer's range (they play the nearest layer ") +
                                   (v > 1 ? QStringLiteral("below") : QStringLiteral("above")) + QStringLiteral(")"));
        v = end;
    }
}

// A system that plays nowhere and starts no thread: the sound system's own
// FMOD_System_CreateSound decides whether a sample loads, with the limits and
// the formats the server meets, and nothing of it is kept once judged.
KitCheck::SampleLoader::SampleLoader()
{
    if (FMOD_System_Create(&system_) != FMOD_OK)
        return;
    if (fmodex::setOfflineMode(system_) != FMOD_OK ||
        FMOD_System_Init(system_, 1, FMOD_INIT_NORMAL, nullptr) != FMOD_OK) {
        FMOD_System_Release(system_);
        system_ = nullptr;
    }
}

KitCheck::SampleLoader::~SampleLoader()
{
    if (system_)
        FMOD_System_Release(system_);
}

FMOD_RESULT KitCheck::SampleLoader::load(const QString& path)
{
    if (!system_)
        return FMOD_ERR_INITIALIZATION;
    FMOD_SOUND* sound = nullptr;
    const FMOD_RESULT result = FMOD_System_CreateSound(
        system_, path.toUtf8().constData(),
        FMOD_LOOP_OFF | FMOD_2D | FMOD_SOFTWARE | FMOD_CREATESAMPLE | FMOD_ACCURATETIME, nullptr, &sound);
    if (result == FMOD_OK)
        FMOD_Sound_Release(sound);
    return result;
}

void KitCheck::checkSample(const Where& where, const QString& asWritten, const QString& presetFolder)
{
    QString data = asWritten;
    if (!expandKeywords(data)) {
        add(where, asWritten,
            QStringLiteral("grows longer than ") + QString::number(kMaxExpandedLength) +
                QStringLiteral(" characters when its keywords are put in"));
        return;
    }
    data.replace(QLatin1Char('!'), presetFolder);
    auto known = decoded_.find(data);
    if (known == decoded_.end()) {
        const FMOD_RESULT result = sampleLoader_.load(data);
        known =
            decoded_.emplace(data, result == FMOD_OK ? QString() : QString::fromUtf8(fmodResultText(result)).trimmed())
                .first;
    }
    if (!known->second.isEmpty()) {
        QString hint;
        const QRegularExpression keyword(QStringLiteral("%([^%]+)%"));
        const auto match = keyword.match(data);
        if (match.hasMatch())
            hint = QStringLiteral(" (the keyword ") + quoted(match.captured(1)) +
                   QStringLiteral(" has no value in [Keyword])");
        add(where, asWritten,
            QStringLiteral("names the sample ") + quoted(data) + QStringLiteral(", which cannot be loaded: ") +
                known->second + hint);
    }
}

void KitCheck::checkStopList(const QString& file, const QString& group, const QString& data, int columns,
                             qint64 buttons)
{
    for (const QString& target : data.split(QLatin1Char(','))) {
        const int other = buttonFromGroupName(target, columns);
        if (other < 1 || other > buttons || buttonGroupName(other, columns) != target) {
            add({file, group, QStringLiteral("data")}, data,
                QStringLiteral("names ") + quoted(target) + QStringLiteral(", which is no pad of the grid"));
        }
    }
}

void KitCheck::checkMidiPort()
{
    // Only when MIDI ports can be counted at all: without a MIDI system the
    // question cannot be answered here, and the server says so itself.
    try {
        RtMidiOut out(midiApiFromName(midiApi_), "tambrix-check");
        const unsigned int ports = out.getPortCount();
        if (midiPort_ >= ports)
            add({QStringLiteral("tambrix.ini"), QStringLiteral("System"), QStringLiteral("midiport")},
                QString::number(midiPort_),
                QStringLiteral("is beyond the MIDI ports there are (") + QString::number(ports) +
                    QStringLiteral(", numbered from 0)"));
    } catch (const RtMidiError&) {
    }
}

void KitCheck::checkPreset(const QString& name)
{
    const QString file = name.isEmpty() ? QStringLiteral("preset.ini") : name + QStringLiteral("/preset.ini");
    const QString presetFolder = home_ + name + QDir::separator();
    const QString path = presetFolder + QStringLiteral("preset.ini");
    files_ << file;
    if (!QFile::exists(path)) {
        add({file, {}, {}}, QStringLiteral("is not found"));
        return;
    }
    const QString problem = settingsFileProblem(path);
    if (!problem.isEmpty()) {
        add({file, {}, {}}, QStringLiteral("cannot be read: ") + problem);
        return;
    }
    const auto settings = openSettingsFile(path);
    // Grid addressing and keyword expansion read the preset through the
    // shared pointer, as they do in the server.
    presetSettings = settings.get();

    const int columns = settings->value(QStringLiteral("Global/columns"), 5).toInt();
    const int rows = settings->value(QStringLiteral("Global/rows"), 7).toInt();
    const bool useMidi = settings->value(QStringLiteral("Global/usemidi"), false).toBool();

    for (const QString& key : settings->childKeys())
        add({file, {}, key}, QStringLiteral("is outside any group, where the server never reads it"));
    QStringList fixed = {QStringLiteral("Global"), QStringLiteral("Keyword")};
    QStringList buttonGroups;
    if (gridButtonCount(rows, columns) <= 10000)
        for (int b = 1; b <= rows * columns; ++b)
            buttonGroups << QStringLiteral("button") + buttonGroupName(b, columns);
    for (const QString& group : settings->childGroups()) {
        if (group == QLatin1String("Global")) {
            settings->beginGroup(group);
            const QStringList keys = settings->childKeys();
            QVariantMap values;
            for (const QString& key : keys)
                values[key] = settings->value(key);
            settings->endGroup();
            checkUnknownKeys(file, group, keys, namesOf(globalKeys),
                             {{QStringLiteral("buttonNxM"), namesOf(buttonKeys)}});
            for (const QString& key : keys) {
                const QString type = typeOf(globalKeys, key);
                if (!type.isEmpty())
                    checkValue({file, group, key}, type, values[key]);
            }
            if (columns < 1 || rows < 1)
                add({file, group, {}}, QStringLiteral("makes a grid without pads (") + QString::number(columns) +
                                           QStringLiteral(" columns, ") + QString::number(rows) +
                                           QStringLiteral(" rows)"));
            const QString gridProblem = gridSizeProblem(rows, columns);
            if (!gridProblem.isEmpty())
                add({file, group, {}}, gridProblem + QStringLiteral("; the server refuses the preset"));
        } else if (group == QLatin1String("Keyword")) {
            settings->beginGroup(group);
            for (const QString& key : settings->childKeys()) {
                const QVariant value = settings->value(key);
                if (value.type() == QVariant::StringList)
                    checkValue({file, group, key}, QStringLiteral("text"), value);
            }
            settings->endGroup();
        } else if (QRegularExpression(QStringLiteral("^button-?\\d+x-?\\d+")).match(group).hasMatch()) {
            checkButton(file, group, rows, columns, useMidi, presetFolder);
        } else {
            add({file, group, {}}, QStringLiteral("is a group the server never reads") +
                                       didYouMean(nearestName(group, fixed + buttonGroups)));
        }
    }
    presetSettings = nullptr;
    if (useMidi && mainRead_)
        checkMidiPort();
}
