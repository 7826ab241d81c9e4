#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <optional>
#include <set>
#include <vector>

// The MIDI note a midinote value names: a whole number from 0 to 127, or a
// note name spelt as the note key spells it ("C-3", "F#2"; "C-5" is note 60,
// so the names run from "C-0", note 0, to "D#10", note 123). Nothing for any
// other text. Spaces around the value do not count.
std::optional<int> midiNoteFromText(const QString& text);

// Which pads each MIDI note plays, built once from the preset (and again when
// it is reloaded), so that a note costs a table look-up.
//
// A pad with a midinote key plays on that note; several pads may share one,
// and a note then plays them all. Every other pad N of the grid plays on the
// default note 35 + N (pad 1 on 36, the kick of General MIDI and the first
// pad of most pad controllers, then row by row as the pads are numbered), as
// long as no pad claims that note with a midinote of its own; pads above 92
// have no default note. A midinote that is empty gives the pad no note at all.
struct MidiPadMapRead;

class MidiPadMap
{
public:
    static constexpr int kNoNote = -1;
    static constexpr int kNotes = 128;
    // Pad 1's default note; pad N's is kFirstDefaultNote - 1 + N.
    static constexpr int kFirstDefaultNote = 36;

    // A map that plays nothing.
    MidiPadMap() = default;

    // Reads the midinote of every pad group of presetSettings, for a grid of
    // rows x columns pads. A value that names no note is said in the log, and
    // that pad plays on no note. Needs no group open on presetSettings.
    static MidiPadMap fromPreset(int rows, int columns);
    // The same from another preset's settings, on any thread (a reload's
    // parse worker), logging nothing: the lines fromPreset would write come
    // with the map, for the event loop to write when it takes the map in.
    static MidiPadMapRead read(QSettings& preset, int rows, int columns);
    // After a reload that changed only the pad groups named (as "buttonNxM",
    // changed, new or gone) and nothing else of the preset: reads again just
    // those, so that the map comes out as fromPreset would make it, at the
    // cost of the groups that changed rather than of the whole grid. The
    // grid's size and orientation must be those the map was made for.
    void update(int rows, int columns, const std::set<QString>& changedGroups);

    // The pads note plays, in rising order; empty for none (and for any
    // number outside 0 to 127).
    const std::vector<int>& padsOf(int note) const;
    // The note that plays pad, kNoNote for none.
    int noteOf(int pad) const;
    // Gives pad the midinote note (kNoNote: none), as the preset would.
    void assign(int pad, int note);

private:
    // The pad a group of the file stands for, 0 when none: the group a
    // press of that pad reads, and no other spelling of it.
    int padOfGroup(const QString& group, int columns, bool landscape) const;
    // Takes in the midinote key of pad's group, or its absence; a value that
    // names no note is said in problems, or in the log when that is null.
    void readMidinote(QSettings& preset, const QString& group, int pad, QStringList* problems);
    void setGridSize(int rows, int columns);
    void rebuild();

    int pads_ = 0;
    std::map<int, int> midinotes_; // pad -> its midinote key (kNoNote: none)
    std::array<std::vector<int>, kNotes> byNote_;
};

// A map read ahead, and the lines its read has to say, in their order.
struct MidiPadMapRead
{
    MidiPadMap map;
    QStringList problems;

    // Writes the lines, then hands over the map.
    MidiPadMap takeIn();
};

// The map of the running preset, published by the run while it lives; null
// when there is none.
extern MidiPadMap* currentMidiPadMap;
