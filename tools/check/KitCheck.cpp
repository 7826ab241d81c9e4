/*
 * Reads tambrix.ini and preset files and gathers what is wrong with them as a growing list of
 * Finding entries. checkMain keeps the current preset's name and the MIDI settings; checkPreset
 * compares a MIDI preset's port only after checkMain has got through the main file. checkPreset
 * opens one preset, lends it out through the shared presetSettings pointer while its groups are
 * examined, and sends each group to the check for its kind. Key names and value rules come from
 * settingSchema, while buffer sizes and samples are judged by asking FMOD itself. Sample verdicts
 * are cached by expanded path, so they carry over from one preset to the next.
 */
#include "KitCheck.h"

#include "ButtonGrid.h"
#include "GridLimit.h"
#include "ListenAddress.h"
#include "MidiOutput.h"
#include "NearestName.h"
#include "PadLayers.h"
#include "PresetGrid.h"
#include "PresetLoading.h"
#include "ResultText.h"
#include "SettingRead.h"
#include "Settings.h"
#include "SettingsCodec.h"
#include "SettingsFileCheck.h"
#include "ValueCheck.h"
#include "fmod.h"
#include "fmod_tambrix.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <RtMidi.h>

#include <algorithm>
#include <memory>

namespace {

// The names of the rows of a group, in the schema's order; numbered keys
// follow, by number (data2, velocity2, gain2, data3, ...).
QStringList keyNames(SettingFile file, const char* group, bool numbered)
{
    // Works in two passes: the first takes the plain keys and only notes the highest number a
    // numbered row reaches, the second adds the numbered ones. Rows with an empty key name nothing
    // and are left out of the first.
    QStringList names;
    int last = 0;
    for (const SettingKey& row : settingSchema) {
        if (row.file != file || qstrcmp(row.group, group) != 0 || row.key[0] == '\0')
            continue;
        if (row.firstNumber == 0)
            names << QString::fromLatin1(row.key);
        else
            last = std::max(last, row.lastNumber);
    }
    // The number is the outer loop so that data2, velocity2 and gain2 come together before data3.
    // With `numbered` false the loop never starts.
    for (int number = 2; numbered && number <= last; ++number)
        for (const SettingKey& row : settingSchema)
            if (row.file == file && qstrcmp(row.group, group) == 0 && row.firstNumber != 0 &&
                number >= row.firstNumber && number <= row.lastNumber)
                names << QString::fromLatin1(row.key) + QString::number(number);
    return names;
}

// The groups of tambrix.ini, in the schema's order.
QStringList mainGroupNames()
{
    QStringList groups;
    // The schema has a row per key, so a group turns up many times; the contains test keeps its
    // first place only.
    for (const SettingKey& row : settingSchema)
        if (row.file == SettingFile::Main && !groups.contains(QLatin1String(row.group)))
            groups << QString::fromLatin1(row.group);
    return groups;
}

// The keys of a group and their values as written, with the group open for
// just that long.
QVariantMap groupValues(QSettings& settings, const QString& group, QStringList& keys)
{
    // `keys` is replaced, not added to. childKeys gives just the keys directly in the group, so
    // one written with a "/" is not among them.
    SettingsGroup open(settings, group);
    keys = settings.childKeys();
    QVariantMap values;
    for (const QString& key : keys)
        values[key] = settings.value(key);
    return values;
}

// A single velocity is written as a range too: {64, 64} gives 64-64.
QString rangeText(const VelocityRange& range)
{
    return QString::number(range.low) + QLatin1Char('-') + QString::number(range.high);
}

} // namespace

// Paths are built by plain concatenation (home_ + "tambrix.ini"), which is why home has to bring
// its own separator.
KitCheck::KitCheck(const QString& home)
    : home_(home)
{ }

// For problems with no value to show; hasValue stays false, which tells them from an entry written
// with an empty value.
void KitCheck::add(const Where& where, const QString& problem)
{
    findings_.push_back({where.file, where.group, where.key, QString(), false, problem});
}

// Sets hasValue even when `value` is empty, so that an empty entry is still known as one.
void KitCheck::add(const Where& where, const QString& value, const QString& problem)
{
    findings_.push_back({where.file, where.group, where.key, value, true, problem});
}

void KitCheck::checkValue(const Where& where, SettingFile file, const QVariant& value)
{
    // A key without a schema row is passed over in silence, because reporting it is the job of
    // checkUnknownKeys; otherwise it would be listed twice.
    const SettingKey* row = findSetting(file, where.group, where.key);
    if (!row)
        return;
    const QString problem = valueProblem(*row, value);
    if (!problem.isEmpty())
        add(where, writtenValue(value), problem);
}

void KitCheck::checkUnknownKeys(const QString& file, const QString& group, const QStringList& keys,
                                const QStringList& known, const std::map<QString, QStringList>& elsewhere)
{
    for (const QString& key : keys) {
        if (known.contains(key))
            continue;
        // A key known to another group gets that group as its hint: midiport written under
        // [Server] is said to belong in [System]. The loop does not stop at a match, so when
        // several groups know the key the last in map order is named.
        QString hint;
        for (const auto& [other, names] : elsewhere)
            if (other != group && names.contains(key))
                hint = QStringLiteral(" (it belongs in [") + other + QStringLiteral("])");
        // A spelling is suggested only when no other group claims the key. nearestName has a
        // limit: for "volme" it is 4, and "volume" is one added letter away at a cost of 2, so it
        // is offered if it is in `known`.
        if (hint.isEmpty())
            hint = didYouMean(nearestName(key, known));
        add({file, group, key}, QStringLiteral("is a key the server never reads") + hint);
    }
}

// Each early return leaves mainRead_ false, which later keeps checkPreset from comparing a MIDI
// port that was never read.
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
    // Tested by size because QSettings opens an empty file without complaint and would simply show
    // no keys.
    if (QFileInfo(path).size() == 0) {
        add({file, {}, {}}, QStringLiteral("is empty, so the server does not start"));
        return false;
    }
    const auto settings = openSettingsFile(path);
    // Serves twice: to tell whether a group is known at all, and as the `elsewhere` map for keys
    // that stand in the wrong group.
    std::map<QString, QStringList> known;
    for (const QString& group : mainGroupNames())
        known[group] = keyNames(SettingFile::Main, group.toLatin1().constData(), false);

    for (const QString& key : settings->childKeys())
        add({file, {}, key}, QStringLiteral("is outside any group, where the server never reads it"));
    for (const QString& group : settings->childGroups()) {
        // Keys, subgroups and values are copied out before endGroup, so the `continue` for an
        // unknown group cannot leave the group open for the next round.
        settings->beginGroup(group);
        const QStringList keys = settings->childKeys();
        const QStringList subgroups = settings->childGroups();
        QVariantMap values;
        for (const QString& key : keys)
            values[key] = settings->value(key);
        settings->endGroup();
        const auto entry = known.find(group);
        // An unknown group yields one finding for itself; its keys are not looked at.
        if (entry == known.end()) {
            QStringList groups;
            for (const auto& g : known)
                groups << g.first;
            add({file, group, {}},
                QStringLiteral("is a group the server never reads") + didYouMean(nearestName(group, groups)));
            continue;
        }
        // QSettings takes "/" in a key as a group separator: "midi/port" under [System] appears as
        // a subgroup "midi", and it is that first part the finding names as the key.
        for (const QString& sub : subgroups)
            add({file, group, sub}, QStringLiteral("holds a \"/\", so the server never reads it"));
        checkUnknownKeys(file, group, keys, entry->second, known);
        for (const QString& key : keys)
            checkValue({file, group, key}, SettingFile::Main, values[key]);
    }
    {
        SettingsGroup group(*settings, QLatin1String(kPresetGroup));
        currentPreset_ = readText(*settings, Setting::presetName);
    }
    {
        // Kept for checkMidiPort, which runs at the end of checkPreset, when this file is closed
        // again.
        SettingsGroup group(*settings, QLatin1String(kSystemGroup));
        midiApi_ = readText(*settings, Setting::systemMidiapi);
        midiPort_ = readUInt(*settings, Setting::systemMidiport);
    }
    // Set only once midiApi_ and midiPort_ hold what the file says.
    mainRead_ = true;
    checkSoundBuffer(*settings);
    checkServerPorts(*settings);
    return true;
}

// The buffer as the server hands it to the sound system, asked of the sound
// system itself: what it refuses, the server logs as an FMOD error at start.
void KitCheck::checkSoundBuffer(QSettings& settings)
{
    SettingsGroup group(settings, QLatin1String(kSystemGroup));
    const QVariant lengthValue = settingOrDefault(settings, Setting::systemBufferlength);
    const QVariant countValue = settingOrDefault(settings, Setting::systemNumbuffers);
    // FMOD takes a buffer size only before a system is initialized, so this one is created, asked
    // and released without ever being started. If it cannot be created there is no verdict and no
    // finding.
    FMOD_SYSTEM* system = nullptr;
    if (FMOD_System_Create(&system) != FMOD_OK)
        return;
    const FMOD_RESULT result = FMOD_System_SetDSPBufferSize(system, lengthValue.toUInt(), countValue.toInt());
    // Released before the result is looked at, so both ways out leave nothing behind.
    FMOD_System_Release(system);
    if (result == FMOD_OK)
        return;
    // Length and count are accepted or refused as a pair; the finding stands at the length and
    // quotes the count in its text.
    add({QStringLiteral("tambrix.ini"), QStringLiteral("System"), settingName(Setting::systemBufferlength)},
        writtenValue(lengthValue),
        QStringLiteral("with numbuffers ") + quoted(writtenValue(countValue)) +
            QStringLiteral(" is refused by the sound system: the server logs FMOD error ") + QString::number(result) +
            QStringLiteral(" (") + QString::fromUtf8(fmodResultText(result)).trimmed() +
            QStringLiteral(") and plays with a buffer of its own choice"));
}

// The ports of [Server] beside the control port, as the server takes them:
// one that is no port, or that cannot work where it is, is logged and off.
void KitCheck::checkServerPorts(QSettings& settings)
{
    SettingsGroup group(settings, QLatin1String(kServerGroup));
    // Only the low 16 bits count: 70000 becomes 4464, and that is the number the OSC port is
    // compared with.
    const int udpPort = readInt(settings, Setting::serverPort) & 0xFFFF;
    const std::optional<QHostAddress> address =
        listenAddressFromText(readText(settings, Setting::serverAddress).trimmed());
    // False for an address that does not parse as well as for the one meaning any interface, so
    // neither leads to the OSC finding below.
    const bool oneAddress = address && *address != QHostAddress(QHostAddress::Any);
    // Needs the [Server] group open. A missing key gives the fallback without a finding; text that
    // is no number from 0 to 65535 gives a finding and 0, which stands for off. Blanks around the
    // number are dropped, so " 8000 " is 8000, while "70000" and "-1" are reported.
    const auto port = [&](Setting id, int fallback) {
        const QString key = settingName(id);
        const QVariant value = settingValue(settings, id);
        if (!value.isValid())
            return fallback;
        bool ok = false;
        const int number = value.toString().trimmed().toInt(&ok);
        if (ok && number >= 0 && number <= 65535)
            return number;
        add({QStringLiteral("tambrix.ini"), QStringLiteral("Server"), key}, writtenValue(value),
            QStringLiteral("is not a port number from 0 to 65535; the server turns it off"));
        return 0;
    };
    const Where osc{QStringLiteral("tambrix.ini"), QStringLiteral("Server"), settingName(Setting::serverOscport)};
    // 0 means off, whether written, missing or the result of a bad value, and then neither test
    // below applies. The clash with the control port goes first, so at most one of the two is
    // reported.
    const int oscPort = port(Setting::serverOscport, 0);
    if (oscPort != 0 && oscPort == udpPort)
        add(osc, QString::number(oscPort), QStringLiteral("is the UDP port of the control datagrams; OSC is off"));
    else if (oscPort != 0 && oneAddress)
        add(osc, QString::number(oscPort),
            QStringLiteral("cannot listen on one address only ([Server] address is set); OSC is off"));
    // The WebSocket needs the port after the page's, and 65536 does not exist. Without a webport
    // the control port stands in, so a control port of 65535 alone is enough to cause this
    // finding.
    if (port(Setting::serverWebport, udpPort) == 65535)
        add({QStringLiteral("tambrix.ini"), QStringLiteral("Server"), settingName(Setting::serverWebport)},
            QStringLiteral("65535"),
            QStringLiteral("leaves no port above it for the pad page's WebSocket; the page is off"));
}

void KitCheck::checkButton(const QString& file, const QString& group, int rows, int columns, bool useMidi,
                           const QString& presetFolder)
{
    // "button2x1" leaves "2x1", the form that buttonGroupName produces and that stop lists use.
    const QString suffix = group.mid(int(qstrlen("button")));
    // Multiplied in 64 bits, since rows and columns come straight from the file: 100000 by 100000
    // does not fit an int.
    const qint64 buttons = qint64(rows) * columns;
    const int button = buttonFromGroupName(suffix, columns);
    if (button < 1 || button > buttons) {
        add({file, group, {}}, QStringLiteral("is outside the grid of ") + QString::number(columns) +
                                   QStringLiteral(" columns and ") + QString::number(rows) +
                                   QStringLiteral(" rows, so no pad reads it"));
        return;
    }
    // Turning the number back into a name shows whether this is the spelling the pad looks up. A
    // suffix such as "02x1", if it parses to the pad of 2x1, is reported here, and its keys are
    // not examined because nothing reads them.
    const QString canonical = buttonGroupName(button, columns);
    if (canonical != suffix) {
        add({file, group, {}}, QStringLiteral("is never read: pad ") + QString::number(button) +
                                   QStringLiteral(" reads [button") + canonical + QStringLiteral("]"));
        return;
    }

    QStringList keys;
    const QVariantMap values = groupValues(*presetSettings, group, keys);
    const QString action = values.value(settingName(Setting::padAction)).toString();
    const QString data = values.value(settingName(Setting::padData)).toString();
    PadLayers layers;
    {
        // groupValues has closed the group again, so it is opened anew for readPadLayers, and only
        // for that call.
        SettingsGroup open(*presetSettings, group);
        layers = readPadLayers(*presetSettings, data);
    }
    const std::vector<int> unread = unreadLayerNumbers(keys, int(layers.layers.size()));

    QStringList known = keyNames(SettingFile::Preset, kPadGroup, true);
    // Unread data keys count as known here, so that a play pad gets just the more exact message of
    // checkPlayPad for them and not "never reads" as well. The map passed below holds only this
    // group, which rules out a hint about another one.
    for (int number : unread)
        known << layerKey("data", number);
    checkUnknownKeys(file, group, keys, known, {{group, known}});
    for (const QString& key : keys)
        checkValue({file, group, key}, SettingFile::Preset, values.value(key));

    // With MIDI in use the data is not a sample or a layer list, so only the checks of keys and
    // values above apply.
    if (useMidi)
        return;
    // Apart from play, only a stop pad that lists targets has more to check; a stop pad with empty
    // data passes.
    if (action != QLatin1String("play")) {
        if (action == QLatin1String("stop") && !data.isEmpty())
            checkStopList(file, group, data, columns, buttons);
        return;
    }
    checkPlayPad(file, group, keys, layers, unread, presetFolder);
}

void KitCheck::checkPlayPad(const QString& file, const QString& group, const QStringList& keys, const PadLayers& layers,
                            const std::vector<int>& unread, const QString& presetFolder)
{
    // Layer 1 is the pad's data: no layers, no data.
    const bool noData = layers.layers.empty();
    if (noData)
        add({file, group, settingName(Setting::padData)},
            QStringLiteral("is missing: a \"play\" pad needs a sample, or it stays silent"));
    // The first gap in the numbering: with data, data2 and data4 there are two layers, this is
    // data3, and data4 is reported as unread because of it.
    const QString firstMissing = layerKey("data", int(layers.layers.size()) + 1);
    for (int number : unread)
        add({file, group, layerKey("data", number)},
            number > kMaxPadLayers ? QStringLiteral("is never read: a pad holds at most ") +
                                         QString::number(kMaxPadLayers) + QStringLiteral(" layers")
                                   : QStringLiteral("is never read: there is no ") + firstMissing +
                                         QStringLiteral(", and a pad's layers stop at the first one missing"));
    // Without layers there are no samples or ranges to judge, and a note on each velocity or gain
    // key would only repeat the missing data.
    if (noData)
        return;
    // Starts at the first number past the last layer: on a pad with two layers, velocity3 or gain4
    // has nothing to act on.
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
    // Each layer is compared with those before it, because where two ranges meet it is the earlier
    // layer that plays.
    for (std::size_t j = 1; j < all.size(); ++j) {
        for (std::size_t i = 0; i < j; ++i) {
            const VelocityRange& a = all[i].range;
            const VelocityRange& b = all[j].range;
            // Left alone are ranges that could not be read, equal ones (alternates) and ones
            // wholly apart. What remains truly overlaps, so the shared range below is never empty.
            if (!all[i].rangeValid || !all[j].rangeValid || a == b || a.high < b.low || b.high < a.low)
                continue;
            // The higher low and the lower high: 1-80 and 60-127 share 60-80.
            const VelocityRange shared{std::max(a.low, b.low), std::min(a.high, b.high)};
            add({file, group, layerKey("velocity", all[j].number)}, all[j].velocityText,
                QStringLiteral("overlaps ") + quoted(all[i].velocityText) + QStringLiteral(" of ") +
                    layerKey("velocity", all[i].number) + QStringLiteral(": velocities ") + rangeText(shared) +
                    QStringLiteral(" play ") + layerKey("data", all[i].number) +
                    QStringLiteral(" (only equal ranges are alternates)"));
            // One finding per later layer, against the earliest one it overlaps, keeps a pad with
            // many layers readable.
            break;
        }
    }
    // Velocities no range holds: a hit there plays the nearest layer below.
    bool covered[128] = {};
    // Ranges have to stay within 0 to 127, the slots `covered` has. Slot 0 may be marked but is
    // not looked at below, where the scan starts at 1.
    for (const PadLayer& layer : all)
        for (int v = layer.range.low; v <= layer.range.high; ++v)
            covered[v] = true;
    for (int v = 1; v <= 127; ++v) {
        if (covered[v])
            continue;
        // Gathers neighbouring gaps into one finding: with layers 1-40 and 81-127, v is 41 and end
        // runs to 80. Testing end < 127 first keeps the look ahead inside the array.
        int end = v;
        while (end < 127 && !covered[end + 1])
            ++end;
        // A gap that starts at velocity 1 has no layer beneath it, so the text names the nearest
        // one above.
        add({file, group, {}}, QStringLiteral("velocities ") + rangeText({v, end}) +
                                   QStringLiteral(" fall in no layer's range (they play the nearest layer ") +
                                   (v > 1 ? QStringLiteral("below") : QStringLiteral("above")) + QStringLiteral(")"));
        // Jumps to the end of the gap; the loop's own step then goes on to the first covered
        // velocity.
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
    // Offline mode is set before the system is initialized, so no sound device is opened on the
    // way. The || stops at the first failure.
    if (fmodex::setOfflineMode(system_) != FMOD_OK ||
        FMOD_System_Init(system_, 1, FMOD_INIT_NORMAL, nullptr) != FMOD_OK) {
        // The null pointer is what load and the destructor go by; left set, it would be released a
        // second time.
        FMOD_System_Release(system_);
        system_ = nullptr;
    }
}

// Copying is deleted in the class, so the system has one owner and is released once.
KitCheck::SampleLoader::~SampleLoader()
{
    if (system_)
        FMOD_System_Release(system_);
}

FMOD_RESULT KitCheck::SampleLoader::load(const QString& path)
{
    // Without a system the result is an error like any other, which checkSample reports as the
    // reason the sample cannot be loaded.
    if (!system_)
        return FMOD_ERR_INITIALIZATION;
    FMOD_SOUND* sound = nullptr;
    // FMOD_CREATESAMPLE has the file decoded into memory during this call, so the result speaks
    // for the data and not just for the header.
    const FMOD_RESULT result = FMOD_System_CreateSound(
        system_, path.toUtf8().constData(),
        FMOD_LOOP_OFF | FMOD_2D | FMOD_SOFTWARE | FMOD_CREATESAMPLE | FMOD_ACCURATETIME, nullptr, &sound);
    // Only the result code is wanted; giving the sound back at once keeps memory flat however many
    // samples a kit names.
    if (result == FMOD_OK)
        FMOD_Sound_Release(sound);
    return result;
}

void KitCheck::checkSample(const Where& where, const QString& asWritten, const QString& presetFolder)
{
    // Expansion changes the copy in place, while findings go on quoting the text as it stands in
    // the file. It looks keywords up through presetSettings, so this runs only while checkPreset
    // has that set.
    QString data = asWritten;
    if (!expandKeywords(data)) {
        add(where, asWritten,
            QStringLiteral("grows longer than ") + QString::number(kMaxExpandedLength) +
                QStringLiteral(" characters when its keywords are put in"));
        return;
    }
    // Comes after the keywords, so a "!" brought in by a keyword's value is replaced too. The
    // folder ends with a separator: "!kick.wav" in preset drums becomes kick.wav inside the drums
    // folder.
    data.replace(QLatin1Char('!'), presetFolder);
    // Looked up by the final path, so a sample shared by several pads is decoded once, however
    // each pad writes it. Failures are kept as well, and every pad that uses the sample still gets
    // its own finding.
    auto known = decoded_.find(data);
    if (known == decoded_.end()) {
        const FMOD_RESULT result = sampleLoader_.load(data);
        known =
            decoded_.emplace(data, result == FMOD_OK ? QString() : QString::fromUtf8(fmodResultText(result)).trimmed())
                .first;
    }
    if (!known->second.isEmpty()) {
        // A %name% still standing after expansion had no value, which is the likely cause. It is
        // mentioned only after a failed load, since percent signs are allowed in a file name.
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
    // Targets are compared exactly as split: in "2x1, 3x1" the second keeps its blank and is
    // reported, as is the empty target after a trailing comma. The range is tested first, so
    // buttonGroupName sees only numbers within the grid.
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
        // RtMidi may throw while it opens the API or counts the ports; either way the catch ends
        // the check without a finding.
        RtMidiOut out(midiApiFromName(midiApi_), "tambrix-check");
        const unsigned int ports = out.getPortCount();
        // Ports count from 0: with two of them 0 and 1 are good and 2 is reported, and with none
        // even 0 is.
        if (midiPort_ >= ports)
            add({QStringLiteral("tambrix.ini"), QStringLiteral("System"), QStringLiteral("midiport")},
                QString::number(midiPort_),
                QStringLiteral("is beyond the MIDI ports there are (") + QString::number(ports) +
                    QStringLiteral(", numbered from 0)"));
    } catch (const RtMidiError&) {
    }
}

void KitCheck::checkGlobal(const QString& file, QSettings& settings, int rows, int columns)
{
    const QString group = QLatin1String(kGlobalGroup);
    QStringList keys;
    const QVariantMap values = groupValues(settings, group, keys);
    // Pad keys are offered as the other place a key may belong, under the made-up name buttonNxM,
    // as no single pad can be named.
    checkUnknownKeys(file, group, keys, keyNames(SettingFile::Preset, kGlobalGroup, false),
                     {{QStringLiteral("buttonNxM"), keyNames(SettingFile::Preset, kPadGroup, false)}});
    for (const QString& key : keys)
        checkValue({file, group, key}, SettingFile::Preset, values.value(key));
    if (columns < 1 || rows < 1)
        add({file, group, {}}, QStringLiteral("makes a grid without pads (") + QString::number(columns) +
                                   QStringLiteral(" columns, ") + QString::number(rows) + QStringLiteral(" rows)"));
    // Asked apart from the test above, so a grid may be reported by both.
    const QString gridProblem = gridSizeProblem(rows, columns);
    if (!gridProblem.isEmpty())
        add({file, group, {}}, gridProblem + QStringLiteral("; the server refuses the preset"));
}

// Any name is a keyword; only a value the server reads as empty is wrong.
void KitCheck::checkKeywords(const QString& file, QSettings& settings)
{
    const QString group = QLatin1String(kKeywordGroup);
    QStringList keys;
    const QVariantMap values = groupValues(settings, group, keys);
    // QSettings makes a string list of an unquoted value with a comma, such as a,b, and a list of
    // several entries turns into an empty string when read as text. Other values are left alone.
    for (const QString& key : keys)
        if (values.value(key).type() == QVariant::StringList)
            checkValue({file, group, key}, SettingFile::Preset, values.value(key));
}

void KitCheck::checkPreset(const QString& name)
{
    const QString file = name.isEmpty() ? QStringLiteral("preset.ini") : name + QStringLiteral("/preset.ini");
    const QString presetFolder = home_ + name + QDir::separator();
    const QString path = presetFolder + QStringLiteral("preset.ini");
    // Entered before the file is looked for, so a missing preset is also listed among the files
    // checked.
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
    const auto settings = openPresetSettingsFile(path);
    // Grid addressing and keyword expansion read the preset through the
    // shared pointer, as they do in the server.
    presetSettings = settings.get();

    // The grid is read ahead of the groups, because the pad checks need its size wherever the
    // global group stands.
    const PresetGrid grid = readPresetGrid(*settings);
    const int columns = grid.columns;
    const int rows = grid.rows;
    const bool useMidi = grid.useMidi;

    for (const QString& key : settings->childKeys())
        add({file, {}, key}, QStringLiteral("is outside any group, where the server never reads it"));
    // These names serve only as spelling suggestions. Beyond 10000 pads the button names are not
    // built, which saves a long list and the comparisons with it; suggestions then come from the
    // two fixed groups.
    QStringList fixed = {QLatin1String(kGlobalGroup), QLatin1String(kKeywordGroup)};
    QStringList buttonGroups;
    if (gridButtonCount(rows, columns) <= 10000)
        for (int b = 1; b <= rows * columns; ++b)
            buttonGroups << QStringLiteral("button") + buttonGroupName(b, columns);
    for (const QString& group : settings->childGroups()) {
        if (group == QLatin1String(kGlobalGroup)) {
            checkGlobal(file, *settings, rows, columns);
        } else if (group == QLatin1String(kKeywordGroup)) {
            checkKeywords(file, *settings);
        } else if (QRegularExpression(QStringLiteral("^button-?\\d+x-?\\d+")).match(group).hasMatch()) {
            // The pattern is anchored only at the start and allows minus signs, so a name with
            // something after the numbers, or with a negative one, gets checkButton's message
            // about the grid or the right spelling instead of being called an unknown group.
            checkButton(file, group, rows, columns, useMidi, presetFolder);
        } else {
            add({file, group, {}}, QStringLiteral("is a group the server never reads") +
                                       didYouMean(nearestName(group, fixed + buttonGroups)));
        }
    }
    presetSettings = nullptr;
    // Without a main file that was read, midiPort_ would be just its initial 0, and judging that
    // would say nothing about the user's settings.
    if (useMidi && mainRead_)
        checkMidiPort();
}
