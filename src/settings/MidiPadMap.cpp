/*
 * Turns the midinote keys of a preset's pad groups into a look-up from MIDI note to pads.
 * midinotes_ holds what the preset says per pad and is the source; byNote_ is derived from it by
 * rebuild, which therefore has to follow every change to midinotes_. A full read and an update
 * after a reload both go through padOfGroup and readMidinote, so they judge groups and values
 * alike.
 */
#include "MidiPadMap.h"
#include "SettingRead.h"

#include "ButtonGrid.h"
#include "ConsoleLog.h"
#include "NoteTable.h"
#include "Settings.h"

#include <QStringList>

#include <algorithm>
#include <limits>
#include <utility>

MidiPadMap* currentMidiPadMap = nullptr;

namespace {

// The note table starts four semitones below "C-0" (its entry 0 is "G#-1").
constexpr int kNoteTableOffset = 4;

// A value from a file is shown on one line whatever it holds.
QString oneLine(QString text)
{
    for (QChar& c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('?');
    return text;
}

} // namespace

std::optional<int> midiNoteFromText(const QString& text)
{
    const QString value = text.trimmed();
    bool isNumber = false;
    const int number = value.toInt(&isNumber, 10);
    // A whole number is settled here: 128 or -1 gives nothing and is not tried as a name.
    if (isNumber)
        return number >= 0 && number < MidiPadMap::kNotes ? std::optional<int>(number) : std::nullopt;
    // Entry 4 is note 0, so entry 64 gives note 60.
    for (std::size_t i = kNoteTableOffset; i < noteTable.size(); ++i)
        if (noteTable[i].name == value)
            return int(i) - kNoteTableOffset;
    return std::nullopt;
}

MidiPadMap MidiPadMap::fromPreset(int rows, int columns)
{
    return read(*presetSettings, rows, columns).takeIn();
}

MidiPadMapRead MidiPadMap::read(QSettings& preset, int rows, int columns)
{
    MidiPadMapRead read;
    MidiPadMap& map = read.map;
    // Must come before the walk, since padOfGroup refuses every pad above pads_.
    map.setGridSize(rows, columns);
    // Only the groups the file has, so a huge grid costs nothing more.
    const QStringList groups = preset.childGroups();
    const bool landscape = presetLandscape(preset);
    for (const QString& group : groups)
        if (const int pad = map.padOfGroup(group, columns, landscape))
            map.readMidinote(preset, group, pad, &read.problems);
    map.rebuild();
    return read;
}

// Moves the map out, so it is to be called once.
MidiPadMap MidiPadMapRead::takeIn()
{
    for (const QString& line : problems)
        logMessage(line);
    problems.clear();
    return std::move(map);
}

void MidiPadMap::update(int rows, int columns, const std::set<QString>& changedGroups)
{
    setGridSize(rows, columns);
    if (changedGroups.empty())
        return;
    const bool landscape = presetLandscape();
    for (const QString& group : changedGroups) {
        const int pad = padOfGroup(group, columns, landscape);
        if (pad == 0)
            continue;
        // A group that is gone has no midinote either: the pad goes back
        // to its default, as a pad without a group has.
        midinotes_.erase(pad);
        readMidinote(*presetSettings, group, pad, nullptr);
    }
    rebuild();
}

void MidiPadMap::setGridSize(int rows, int columns)
{
    // A product taken in int would overflow for 65536 x 65536; here it is capped at the largest
    // int. A negative side counts as 0.
    const qint64 pads = qint64(std::max(rows, 0)) * std::max(columns, 0);
    pads_ = int(std::min<qint64>(pads, std::numeric_limits<int>::max()));
}

int MidiPadMap::padOfGroup(const QString& group, int columns, bool landscape) const
{
    const int pad = buttonOfGroup(group, columns, landscape);
    return pad <= pads_ ? pad : 0;
}

void MidiPadMap::readMidinote(QSettings& preset, const QString& group, int pad, QStringList* problems)
{
    QVariant value;
    {
        SettingsGroup settings(preset, group);
        // No key leaves no entry, so the pad keeps its default note; an empty key stores kNoNote
        // below, which silences it.
        if (!settingPresent(preset, Setting::padMidinote))
            return;
        value = settingValue(preset, Setting::padMidinote);
    }
    // Unquoted commas make a list, which names no note.
    const QString text =
        value.type() == QVariant::StringList ? value.toStringList().join(QLatin1Char(',')) : value.toString();
    if (text.trimmed().isEmpty()) {
        midinotes_[pad] = kNoNote;
        return;
    }
    const std::optional<int> note = midiNoteFromText(text);
    if (!note) {
        const QString line = "Error: [" + group + "] midinote='" + oneLine(text) +
                             "' is not a MIDI note (0 to 127, or a note name from C-0 to D#10); pad " +
                             QString::number(pad) + " plays on no note";
        if (problems)
            *problems << line;
        else
            logMessage(line);
    }
    // Text that names no note is stored as kNoNote too, as a missing entry would bring the default
    // back.
    midinotes_[pad] = note.value_or(kNoNote);
}

void MidiPadMap::rebuild()
{
    for (std::vector<int>& pads : byNote_)
        pads.clear();
    // The map runs in pad order, so each note's pads come out rising without a sort.
    for (const auto& [pad, note] : midinotes_)
        if (note != kNoNote)
            byNote_[std::size_t(note)].push_back(pad);
    // At most 128 - 36 = 92 pads have a default; pad 92 gets note 127.
    const int lastDefault = std::min(pads_, kNotes - kFirstDefaultNote);
    for (int pad = 1; pad <= lastDefault; ++pad) {
        std::vector<int>& pads =
            byNote_[static_cast<std::size_t>(kFirstDefaultNote - 1) + static_cast<std::size_t>(pad)];
        // Defaults never share a note, so a filled list means a midinote claimed it. With midinote
        // 36 on pad 5, pad 1 plays on nothing and note 40 stays free.
        if (midinotes_.count(pad) == 0 && pads.empty())
            pads.push_back(pad);
    }
}

// The reference points into the map, and the next rebuild changes what it shows.
const std::vector<int>& MidiPadMap::padsOf(int note) const
{
    static const std::vector<int> none;
    if (note < 0 || note >= kNotes)
        return none;
    return byNote_[std::size_t(note)];
}

int MidiPadMap::noteOf(int pad) const
{
    const auto found = midinotes_.find(pad);
    if (found != midinotes_.end())
        return found->second;
    if (pad < 1 || pad > std::min(pads_, kNotes - kFirstDefaultNote))
        return kNoNote;
    const int note = kFirstDefaultNote - 1 + pad;
    const std::vector<int>& pads = byNote_[std::size_t(note)];
    // The default counts only if rebuild granted it; another pad may have claimed the note.
    return std::find(pads.begin(), pads.end(), pad) != pads.end() ? note : kNoNote;
}

void MidiPadMap::assign(int pad, int note)
{
    midinotes_[pad] = note >= 0 && note < kNotes ? note : kNoNote;
    // The whole table is redone because one pad's new note can take another pad's default away or
    // give it back.
    rebuild();
}
