// The demo home as the server will read it: real ini files through QSettings,
// in the build tree where the synthesised kit sits beside them.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>

#include <set>

namespace {

const QString demoHome = QStringLiteral(TAMBRIX_DEMO_HOME);

// EveryPresetIsWellFormed fails on a button key outside this set. A misspelt volume would
// otherwise go unnoticed, since checkSoundButton() reads a missing one as 1.0.
const std::set<QString> buttonKeys{"action",  "data",      "loop",       "note",     "channelmode", "volume",
                                   "panning", "backwards", "stoppolicy", "midiplay", "midistop"};

// The 128 note names the server knows: G#-1 up to D#10, "-" after a natural note.
QStringList noteNames()
{
    static const char* const notes[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    QStringList names;
    for (int i = 0; i < 128; ++i) {
        // Number 4 is C-0, so the first four names lie below octave 0: i = 0 gives semitone -4,
        // index (-4 + 12) % 12 = 8 and the name G#-1. The last, i = 127, gives semitone 123,
        // octave 10 and index 3, which is D#10.
        const int semitone = i - 4;
        // Integer division rounds towards zero, so -4 / 12 would give octave 0 where -1 is needed.
        const int octave = semitone >= 0 ? semitone / 12 : -1;
        const QString note = notes[(semitone + 12) % 12];
        names << note + (note.size() == 1 ? "-" : "") + QString::number(octave);
    }
    return names;
}

// %name% from [Keyword], then "!" for the preset folder, as the server resolves a sample path.
QString resolveSamplePath(QSettings& preset, QString data, const QString& presetFolder)
{
    preset.beginGroup("Keyword");
    for (const QString& key : preset.childKeys()) {
        const QString value = preset.value(key).toString();
        if (!value.isEmpty())
            data.replace("%" + key + "%", value);
    }
    preset.endGroup();
    // The folder goes in last, so a keyword's value may itself hold a "!": with kit set to !kit,
    // %kit%/kick.wav becomes !kit/kick.wav and then kit/kick.wav below the preset folder.
    return data.replace("!", presetFolder + "/");
}

// The pads of one preset, counted from 1 with the column first: on the default grid 5x7 is inside,
// while 0x1, 6x1 and 7x5 are not.
struct Grid
{
    int columns = 5;
    int rows = 7;
    bool contains(const QString& suffix) const
    {
        // The anchors refuse text around the numbers, such as a space left after a comma in a stop
        // list.
        const QRegularExpressionMatch m = QRegularExpression("^(\\d+)x(\\d+)$").match(suffix);
        if (!m.hasMatch())
            return false;
        const int column = m.captured(1).toInt(), row = m.captured(2).toInt();
        return column >= 1 && column <= columns && row >= 1 && row <= rows;
    }
};

QStringList presetFolders()
{
    QStringList folders;
    for (const QString& name : QDir(demoHome).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (QFile::exists(demoHome + "/" + name + "/preset.ini"))
            folders << name;
    return folders;
}

// A value that must have reached the server as one text, not as a list.
void expectWholeText(const QVariant& value, const QString& where)
{
    // QSettings splits an ini value at unquoted commas, so 1x1,2x1 without quotes arrives as a
    // QStringList, whose toString() is empty. A missing key gives an invalid variant and fails
    // here too.
    EXPECT_EQ(value.type(), QVariant::String) << where.toStdString() << " reads as a list: it needs double quotes";
}

void checkSoundButton(QSettings& preset, const QString& group, const QString& presetFolder, const Grid& grid)
{
    const QString action = preset.value(group + "/action").toString();
    if (action == "play") {
        const QString path = resolveSamplePath(preset, preset.value(group + "/data").toString(), presetFolder);
        EXPECT_TRUE(QFile::exists(path)) << "no sample at " << path.toStdString();
        EXPECT_TRUE(noteNames().contains(preset.value(group + "/note", "C-5").toString()))
            << "unknown note, the pad would play silently";
        EXPECT_TRUE(QStringList({"off", "on", "bidi"}).contains(preset.value(group + "/loop", "off").toString()));
        // A missing key takes a default that passes. A volume of 0 fails, while 1.0 and both ends
        // of the panning range are allowed.
        const float volume = preset.value(group + "/volume", 1.0).toFloat();
        const float panning = preset.value(group + "/panning", 0).toFloat();
        EXPECT_TRUE(volume > 0.0f && volume <= 1.0f) << volume;
        EXPECT_TRUE(panning >= -1.0f && panning <= 1.0f) << panning;
        const int policy = preset.value(group + "/stoppolicy", 0).toInt();
        EXPECT_TRUE(policy >= 0 && policy <= 2) << policy;
    } else if (action == "stop") {
        const QVariant data = preset.value(group + "/data");
        expectWholeText(data, group + "/data");
        // An empty list yields one empty suffix, which Grid::contains() refuses, so a stop pad
        // must name at least one pad.
        for (const QString& suffix : data.toString().split(","))
            EXPECT_TRUE(grid.contains(suffix)) << "stop list names " << suffix.toStdString();
    } else {
        EXPECT_EQ(action, "stopall") << "a pad that does nothing";
    }
}

// Every message of a demo MIDI list is a General MIDI drum note on channel 10.
QList<QList<int>> midiMessages(const QString& list)
{
    // Messages are parted by "|" and their bytes by ",", in decimal or hex: 0x99,36,100|0x99,42,90
    // becomes {153, 36, 100} and {153, 42, 90}.
    QList<QList<int>> messages;
    for (const QString& message : list.split("|")) {
        QList<int> bytes;
        for (const QString& element : message.split(",")) {
            bool ok = false;
            const int byte = element.startsWith("0x") ? element.toInt(&ok, 16) : element.toInt(&ok, 10);
            EXPECT_TRUE(ok && byte >= 0 && byte <= 255) << "byte '" << element.toStdString() << "'";
            bytes << byte;
        }
        messages << bytes;
    }
    return messages;
}

// Pairs press i with release i, so both lists must name their drums in the same order. A failed
// ASSERT leaves only this function, and the caller goes on with the next button.
void checkMidiButton(QSettings& preset, const QString& group)
{
    const QVariant play = preset.value(group + "/midiplay");
    const QVariant stop = preset.value(group + "/midistop");
    expectWholeText(play, group + "/midiplay");
    expectWholeText(stop, group + "/midistop");
    const auto presses = midiMessages(play.toString());
    const auto releases = midiMessages(stop.toString());
    ASSERT_EQ(presses.size(), releases.size()) << "every note that starts must end";
    for (int i = 0; i < presses.size(); ++i) {
        ASSERT_EQ(presses[i].size(), 3);
        ASSERT_EQ(releases[i].size(), 3);
        // 0x99 is note-on and 0x89 note-off, both on channel 10, which the low four bits give as
        // 9.
        EXPECT_EQ(presses[i][0], 0x99);
        EXPECT_EQ(releases[i][0], 0x89);
        EXPECT_TRUE(presses[i][1] >= 35 && presses[i][1] <= 81) << "not a General MIDI drum: " << presses[i][1];
        EXPECT_EQ(releases[i][1], presses[i][1]);
        // MIDI reads a note-on with velocity 0 as a note-off, hence the lower bound of 1.
        EXPECT_TRUE(presses[i][2] >= 1 && presses[i][2] <= 127) << "velocity " << presses[i][2];
    }
}

} // namespace

TEST(DemoHome, MainSettingsPickAPresetAndAShortBuffer)
{
    QSettings main(demoHome + "/tambrix.ini", QSettings::IniFormat);
    ASSERT_EQ(main.status(), QSettings::NoError);
    const QString preset = main.value("Preset/preset").toString();
    EXPECT_TRUE(presetFolders().contains(preset)) << "[Preset] preset=" << preset.toStdString();
    EXPECT_EQ(main.value("System/output").toString(), "auto");
    EXPECT_EQ(main.value("System/bufferlength").toUInt(), 64u);
    EXPECT_EQ(main.value("System/numbuffers").toInt(), 2);
    EXPECT_EQ(main.value("System/midiapi", "unset").toString(), "");
    EXPECT_EQ(main.value("Server/port").toInt(), 3455);
    EXPECT_FALSE(main.contains("System/usemidi")) << "the server warns about it";
}

TEST(DemoHome, EveryPresetIsWellFormed)
{
    const QStringList folders = presetFolders();
    int soundPresets = 0, midiPresets = 0;
    for (const QString& name : folders) {
        SCOPED_TRACE(name.toStdString());
        const QString folder = demoHome + "/" + name;
        QSettings preset(folder + "/preset.ini", QSettings::IniFormat);
        ASSERT_EQ(preset.status(), QSettings::NoError);
        Grid grid;
        grid.columns = preset.value("Global/columns", 5).toInt();
        grid.rows = preset.value("Global/rows", 7).toInt();
        ASSERT_FALSE(preset.value("Global/landscape", false).toBool()) << "the checks below read column x row";
        const bool midi = preset.value("Global/usemidi", false).toBool();
        (midi ? midiPresets : soundPresets)++;

        int buttons = 0;
        for (const QString& group : preset.childGroups()) {
            if (!group.startsWith("button"))
                continue;
            SCOPED_TRACE(group.toStdString());
            ++buttons;
            // mid(6) drops the word button, so button2x3 leaves 2x3.
            EXPECT_TRUE(grid.contains(group.mid(6))) << "a group no pad reads";
            // childKeys() lists the current group, so the group is entered just for that and left
            // again before the checks, which read values by their path from the root.
            preset.beginGroup(group);
            const QStringList keys = preset.childKeys();
            preset.endGroup();
            for (const QString& key : keys)
                EXPECT_EQ(buttonKeys.count(key), 1u) << "key '" << key.toStdString() << "' is read by nobody";
            if (midi)
                checkMidiButton(preset, group);
            else
                checkSoundButton(preset, group, folder, grid);
        }
        EXPECT_EQ(buttons, grid.columns * grid.rows) << "every pad of the grid does something";
    }
    // Without any preset folder the loop would pass without checking a thing, so at least one
    // preset of each kind is demanded.
    EXPECT_GE(soundPresets, 1);
    EXPECT_GE(midiPresets, 1);
}
