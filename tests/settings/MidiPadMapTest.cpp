/*
 * Checks how preset text becomes a two-way map between MIDI notes and pads. Most tests write a
 * preset through SettingsHome, which the map is then built from by way of presetSettings, and ask
 * the map both ways: padsOf for a note, noteOf for a pad. A map can come from one full read, from
 * a read whose log lines wait until it is taken in, or from an update limited to the groups a save
 * changed. Error lines are part of the result, so loggedDuring captures them and logLines strips
 * their time stamps before they are compared.
 */
#include "MidiPadMap.h"
#include "LogLines.h"
#include "LoggedDuring.h"
#include "PresetSections.h"
#include "SettingsHome.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(MidiNoteText, NumbersAndNoteNames)
{
    struct Case
    {
        const char* text;
        int note; // -1: no note
    };
    // A name is a letter, then "-" or "#", then the octave, and its note is 12 times the octave
    // plus the semitone: F#2 is 2 * 12 + 6 = 30. The "-" is no minus sign, which is why C-3 is 36
    // while C3 and G#-1 are refused. Spaces around a number are accepted, hexadecimal and
    // fractions are not.
    const Case cases[] = {
        {"36", 36},  {"0", 0},    {"127", 127}, {" 40 ", 40}, {"128", -1},   {"-1", -1},   {"C-5", 60},
        {"C-3", 36}, {"D-3", 38}, {"F#2", 30},  {"C-0", 0},   {"D#10", 123}, {"G#-1", -1}, {"c-3", -1},
        {"C3", -1},  {"H-3", -1}, {"", -1},     {"0x24", -1}, {"36.0", -1},  {"kick", -1},
    };
    for (const Case& c : cases) {
        const std::optional<int> note = midiNoteFromText(QString::fromLatin1(c.text));
        // -1 can stand for "no note" because it lies outside 0 to 127, so it never hides a real
        // result.
        EXPECT_EQ(note.value_or(-1), c.note) << c.text;
    }
}

using Pads = std::vector<int>;

// Without a midinote key, pad n plays on note 35 + n, so pad 4 has 39 and pad 12 has 47. A note
// that some key names belongs to the pads naming it and is taken from its default pad.
TEST(MidiPadMap, DefaultNotesRowByRowAndMidinoteKeys)
{
    // A 4 x 3 grid: pad 2 moved to note 50, pad 3 silenced, pad 5 takes pad
    // 1's default note (so pad 1 has none), pads 6 and 7 share note 60, and
    // groups outside the grid or spelt otherwise play nothing.
    SettingsHome home(QString(), QStringLiteral("[Global]\ncolumns=4\nrows=3\n"
                                                "[button2x1]\nmidinote=D-4\n"
                                                "[button3x1]\nmidinote=\n"
                                                "[button1x2]\nmidinote=36\n"
                                                "[button2x2]\nmidinote=C-5\n"
                                                "[button3x2]\nmidinote=60\n"
                                                "[button9x9]\nmidinote=70\n"
                                                "[button01x1]\nmidinote=71\n"));
    // Rows come first here, columns second, the reverse of the order in a group name such as
    // [button2x1].
    const MidiPadMap map = MidiPadMap::fromPreset(3, 4);
    struct Case
    {
        int note;
        Pads pads;
    };
    // Notes 41 and 42 are the defaults of pads 6 and 7, which moved to 60, so they are left
    // without a pad. Notes outside 0 to 127 must give an empty list too.
    const Case cases[] = {
        {36, {5}},  {37, {}}, {38, {}},     {39, {4}}, {50, {2}}, {41, {}}, {42, {}},  {43, {8}},
        {47, {12}}, {48, {}}, {60, {6, 7}}, {70, {}},  {71, {}},  {-1, {}}, {128, {}}, {1000, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(map.padsOf(c.note), c.pads) << "note " << c.note;

    const int notes[] = {MidiPadMap::kNoNote, 50, MidiPadMap::kNoNote, 39, 36, 60, 60, 43, 44, 45, 46, 47};
    for (int pad = 1; pad <= 12; ++pad)
        EXPECT_EQ(map.noteOf(pad), notes[pad - 1]) << "pad " << pad;
    EXPECT_EQ(map.noteOf(0), MidiPadMap::kNoNote);
    EXPECT_EQ(map.noteOf(13), MidiPadMap::kNoNote);
    EXPECT_TRUE(presetSettings->group().isEmpty());
}

TEST(MidiPadMap, LandscapeNamesTheSamePads)
{
    // Pad 2 of a 4-column grid is [button1x2] with landscape on.
    SettingsHome home(QString(), QStringLiteral("[Global]\ncolumns=4\nrows=3\nlandscape=true\n"
                                                "[button1x2]\nmidinote=50\n"));
    // Were the landscape key ignored, [button1x2] would be column 1 of row 2, pad 5, and pad 2
    // would keep its default 37.
    const MidiPadMap map = MidiPadMap::fromPreset(3, 4);
    EXPECT_EQ(map.padsOf(50), Pads{2});
    EXPECT_EQ(map.padsOf(37), Pads{});
    EXPECT_EQ(map.padsOf(38), Pads{3});
}

TEST(MidiPadMap, OnlyNinetyTwoPadsHaveADefaultNote)
{
    // Pad 92 gets the last note, 35 + 92 = 127. [button3x10] is pad 9 * 10 + 3 = 93, which has no
    // default but can still be given a note by its key.
    SettingsHome home(QString(), QStringLiteral("[Global]\ncolumns=10\nrows=10\n[button3x10]\nmidinote=20\n"));
    const MidiPadMap map = MidiPadMap::fromPreset(10, 10);
    EXPECT_EQ(map.noteOf(92), 127);
    EXPECT_EQ(map.padsOf(127), Pads{92});
    EXPECT_EQ(map.noteOf(94), MidiPadMap::kNoNote);
    EXPECT_EQ(map.noteOf(93), 20);
    EXPECT_EQ(map.padsOf(20), Pads{93});
    // No grid, no pads.
    EXPECT_EQ(MidiPadMap::fromPreset(0, 4).padsOf(36), Pads{});
    // Two negative sizes multiply to a positive 12, so testing the product alone would not catch
    // this grid.
    EXPECT_EQ(MidiPadMap::fromPreset(-3, -4).padsOf(36), Pads{});
}

TEST(MidiPadMap, AValueThatIsNoNoteIsSaidAndPlaysNothing)
{
    SettingsHome home(QString(), QStringLiteral("[Global]\ncolumns=2\nrows=1\n"
                                                "[button1x1]\nmidinote=kick\n"
                                                "[button2x1]\nmidinote=36,37\n"));
    // A bad value doesn't fall back to the pad's default: 36 and 37 stay silent. Nor is "36,37"
    // read as far as its first number.
    const QStringList lines = logLines(loggedDuring([] {
        const MidiPadMap map = MidiPadMap::fromPreset(1, 2);
        EXPECT_EQ(map.padsOf(36), Pads{});
        EXPECT_EQ(map.padsOf(37), Pads{});
    }));
    EXPECT_EQ(lines, QStringList({"Error: [button1x1] midinote='kick' is not a MIDI note (0 to 127, or a note name "
                                  "from C-0 to D#10); pad 1 plays on no note",
                                  "Error: [button2x1] midinote='36,37' is not a MIDI note (0 to 127, or a note name "
                                  "from C-0 to D#10); pad 2 plays on no note"}));
}

// Read on a reload's worker: nothing is logged there; the lines come, in
// their order, when the event loop takes the map in.
TEST(MidiPadMap, AMapReadAheadSaysItsLinesWhenTakenIn)
{
    SettingsHome home(QString(), QStringLiteral("[Global]\ncolumns=2\nrows=1\n"
                                                "[button1x1]\nmidinote=kick\n"
                                                "[button2x1]\nmidinote=36\n"));
    MidiPadMapRead read;
    // The settings are passed in rather than taken from the global, and the problems found travel
    // inside the result until takeIn.
    EXPECT_EQ(loggedDuring([&] { read = MidiPadMap::read(*presetSettings, 1, 2); }), "");
    MidiPadMap map;
    const QStringList lines = logLines(loggedDuring([&] { map = read.takeIn(); }));
    EXPECT_EQ(lines, QStringList({"Error: [button1x1] midinote='kick' is not a MIDI note (0 to 127, or a note name "
                                  "from C-0 to D#10); pad 1 plays on no note"}));
    EXPECT_EQ(map.padsOf(36), Pads{2});
    EXPECT_EQ(map.noteOf(1), MidiPadMap::kNoNote);
}

TEST(MidiPadMap, ALearnedNoteTakesOverItsDefaultPad)
{
    SettingsHome home(QString(), QStringLiteral("[Global]\ncolumns=2\nrows=2\n"));
    MidiPadMap map = MidiPadMap::fromPreset(2, 2);
    map.assign(3, 36);
    EXPECT_EQ(map.padsOf(36), Pads{3});
    EXPECT_EQ(map.noteOf(1), MidiPadMap::kNoNote);
    EXPECT_EQ(map.padsOf(38), Pads{});
    // The default of pad 1 was only displaced, not lost: once pad 3 leaves note 36, pad 1 has it
    // again. An assign therefore has to reconsider the old note as well as the new one.
    map.assign(3, 50);
    EXPECT_EQ(map.padsOf(36), Pads{1});
    EXPECT_EQ(map.padsOf(50), Pads{3});
}

// Every pad of a 16 x 16 grid written, the first three with a midinote.
QByteArray fullGrid()
{
    QByteArray text = "[Global]\ncolumns=16\nrows=16\n";
    for (int row = 1; row <= 16; ++row)
        for (int column = 1; column <= 16; ++column) {
            // Groups are written row by row, so [button16x16] ends the text, and a case that
            // appends to it adds to that group or starts a new one after it.
            text += "[button" + QByteArray::number(column) + "x" + QByteArray::number(row) +
                    "]\naction=play\ndata=!a.wav\n";
            // Pads 1, 2 and 3 get notes 50, 51 and 52, which takes those notes from their default
            // pads 15, 16 and 17.
            if (row == 1 && column <= 3)
                text += "midinote=" + QByteArray::number(49 + column) + "\n";
        }
    return text;
}

TEST(MidiPadMap, AnUpdateOfTheGroupsASaveChangedGivesWhatAFullReadGives)
{
    const QByteArray before = fullGrid();
    const QByteArray lastPad = "[button16x16]\naction=play\ndata=!a.wav\n";
    struct Case
    {
        const char* what;
        QByteArray from, to; // what the save replaced in the text
        int note;            // ... and the note that now plays...
        Pads pads;           // ... these pads
        const char* said;    // the one line the update writes, if any
    };
    // Removing a key and emptying it differ: without the key pad 2 returns to its default 37, with
    // an empty one it has no note. When pad 1 goes to C-4, which is 48, note 50 returns to pad 15.
    const Case cases[] = {
        // Pad 256 takes pad 5's default note 40.
        {"the last pad gets a midinote", lastPad, lastPad + "midinote=40\n", 40, {256}, nullptr},
        {"a midinote changed", "midinote=50\n", "midinote=C-4\n", 50, {15}, nullptr},
        {"a midinote removed", "midinote=51\n", "", 37, {2}, nullptr},
        {"a midinote emptied", "midinote=51\n", "midinote=\n", 37, {}, nullptr},
        {"a midinote no note",
         "midinote=52\n",
         "midinote=kick\n",
         52,
         {17},
         "Error: [button3x1] midinote='kick' is not a MIDI note (0 to 127, or a note name from C-0 to D#10); pad 3 "
         "plays on no note"},
        {"a group gone", "[button2x1]\naction=play\ndata=!a.wav\nmidinote=51\n", "", 37, {2}, nullptr},
        {"a group spelt otherwise", lastPad, lastPad + "[button01x1]\nmidinote=20\n", 20, {}, nullptr},
        {"a group no pad reads", lastPad, lastPad + "[button17x1]\nmidinote=20\n", 20, {}, nullptr},
        {"a pad moved onto another's note", "midinote=52\n", "midinote=50\n", 50, {1, 3}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SettingsHome home(QString(), QString::fromLatin1(before));
        // The map has to be built before the save, so that it holds the old state the update
        // starts from.
        MidiPadMap map = MidiPadMap::fromPreset(16, 16);
        const std::optional<std::set<QString>> changed = home.savePresetReplacing(before, c.from, c.to);
        ASSERT_TRUE(changed);
        // Exactly one changed group shows that the update is handed just that group, not the whole
        // preset.
        EXPECT_EQ(changed->size(), 1u);

        const QStringList lines = logLines(loggedDuring([&] { map.update(16, 16, *changed); }));
        EXPECT_EQ(lines, c.said ? QStringList{c.said} : QStringList());
        EXPECT_EQ(map.padsOf(c.note), c.pads);
        // The full read logs the bad midinote again, so its output is captured and dropped.
        // Comparing all notes and pads catches an update that disturbs a pad the case doesn't
        // name.
        loggedDuring([&] {
            const MidiPadMap read = MidiPadMap::fromPreset(16, 16);
            for (int note = 0; note < MidiPadMap::kNotes; ++note)
                EXPECT_EQ(map.padsOf(note), read.padsOf(note)) << "note " << note;
            for (int pad = 1; pad <= 256; ++pad)
                EXPECT_EQ(map.noteOf(pad), read.noteOf(pad)) << "pad " << pad;
        });
        EXPECT_TRUE(presetSettings->group().isEmpty());
    }
}

} // namespace
