// tambrix-check, run as a program on real ini files and samples.

#include "ChildProcess.h"
#include "SettingsSchema.h"
#include "TestHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Taken by value, as the program's path is put in front of the arguments. Nothing else is added,
// so a test can also run the checker with no arguments at all.
ProcessResult check(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), TAMBRIX_CHECK_BIN);
    return runProcess(arguments);
}

// The output ends with a newline; without SkipEmptyParts the last entry would be an empty string
// instead of the summary line.
QStringList linesOf(const std::string& text)
{
    return QString::fromStdString(text).split('\n', Qt::SkipEmptyParts);
}

// One of each mistake, each on a pad of its own so that every line can be
// told apart.
class CheckMistakes : public testing::Test
{
protected:
    // Runs before each test of the fixture, on a home of its own.
    void SetUp() override
    {
        // Three mistakes: presetsync, output and volumme. The port and the buffer length are good
        // values and must give no line.
        home.write("tambrix.ini", "[Preset]\npreset=drums\n"
                                  "[Server]\nport=3455\npresetsync=no\n"
                                  "[System]\noutput=pipewire2\nvolumme=1\nbufferlength=64\n");
        home.writeSample("drums/kick.wav");
        // Exists, unlike missing.wav, but holds no sound, so that a failure to decode is told
        // apart from a file that is not found.
        home.write("drums/broken.wav", "RIFF....WAVEnothing");
        // With 4 columns and 4 rows, 9x9 is no pad, neither as a group nor as a target of a stop.
        // The group button01x02 means column 1, row 2, which is pad (2 - 1) * 4 + 1 = 5, and that
        // pad reads only the plain spelling button1x2. The pad button4x2 holds four mistakes at
        // once, each of which needs a line of its own.
        home.write("drums/preset.ini", "[Global]\ncolumns=4\nrows=4\n"
                                       "[Globl]\nrows=2\n"
                                       "[Keyword]\nkit=!\n"
                                       "[button1x1]\naction=play\ndata=%kit%kick.wav\nvolum=0.5\n"
                                       "[button2x1]\naction=play\ndata=!kick.wav\nvolume=0,5\n"
                                       "[button3x1]\naction=play\ndata=!kick.wav\nnote=C5\n"
                                       "[button4x1]\naction=play\ndata=!missing.wav\n"
                                       "[button1x2]\naction=play\ndata=!broken.wav\nloop=On\n"
                                       "[button2x2]\naction=stop\ndata=\"1x1,9x9\"\n"
                                       "[button3x2]\naction=Play\ndata=!kick.wav\n"
                                       "[button4x2]\naction=play\ndata=!kick.wav\nbackwards=no\nstoppolicy=3\n"
                                       "panning=left\nchannelmode=resue\n"
                                       "[button1x3]\naction=play\ndata=%nokit%/a.wav\n"
                                       "[button2x3]\nmidiplay=\"144,300\"\nmidistop=\"0x80,abc\"\n"
                                       "[button3x3]\naction=stop\ndata=1x1,2x1\n"
                                       "[button9x9]\naction=play\ndata=!kick.wav\n"
                                       "[button01x02]\naction=play\ndata=!kick.wav\n");
    }

    TestHome home;
};

TEST_F(CheckMistakes, NamesEveryMistakeWithFileGroupKeyAndValue)
{
    const ProcessResult result = check({home.path().toStdString()});
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    const QStringList lines = linesOf(result.out);
    // The path ends in a slash, so a folder name can be added directly. The messages show a sample
    // under its full path.
    const QString folder = home.path() + "drums/";
    // Mostly whole lines, but some are only beginnings: the list of known outputs and the
    // decoder's reason for broken.wav are left open.
    const QStringList expected = {
        R"(tambrix.ini [Server] presetsync: "no" is not a boolean: it reads as true; write true or false)",
        R"(tambrix.ini [System] volumme: is a key the server never reads (did you mean "volume"?))",
        R"(tambrix.ini [System] output: "pipewire2" is not an output name (it means auto) (did you mean "pipewire"?); known: auto,)",
        R"(drums/preset.ini [Globl]: is a group the server never reads (did you mean "Global"?))",
        R"(drums/preset.ini [button1x1] volum: is a key the server never reads (did you mean "volume"?))",
        R"(drums/preset.ini [button2x1] volume: "0,5" is not a number (it reads as 0; the decimal mark is a point))",
        R"(drums/preset.ini [button3x1] note: "C5" is not a note name (G#-1 to D#10, middle C is C-5, sharps as C#5) (did you mean "C-5"?))",
        R"(drums/preset.ini [button4x1] data: "!missing.wav" names the sample ")" + folder +
            R"(missing.wav", which cannot be loaded: File not found.)",
        R"(drums/preset.ini [button1x2] data: "!broken.wav" names the sample ")" + folder +
            R"(broken.wav", which cannot be loaded: )",
        R"(drums/preset.ini [button1x2] loop: "On" is not one of "off", "on", "bidi" (it loads without a loop) (did you mean "on"?))",
        R"(drums/preset.ini [button2x2] data: "1x1,9x9" names "9x9", which is no pad of the grid)",
        R"(drums/preset.ini [button3x2] action: "Play" is not one of "play", "stop", "stopall" (a press does nothing) (did you mean "play"?))",
        R"(drums/preset.ini [button4x2] backwards: "no" is not a boolean: it reads as true; write true or false)",
        R"(drums/preset.ini [button4x2] stoppolicy: "3" is not a stop policy: 0, 1 or 2)",
        R"(drums/preset.ini [button4x2] panning: "left" is not a number (it reads as 0; the decimal mark is a point))",
        R"(drums/preset.ini [button4x2] channelmode: "resue" is not one of "free", "reuse" (it means free))",
        R"(drums/preset.ini [button1x3] data: "%nokit%/a.wav" names the sample "%nokit%/a.wav", which cannot be loaded: File not found. (the keyword "nokit" has no value in [Keyword]))",
        R"(drums/preset.ini [button2x3] midiplay: "144,300" holds 300, beyond 255, the largest value of a byte)",
        R"(drums/preset.ini [button2x3] midistop: "0x80,abc" holds "abc", which is not a byte (decimal, or hexadecimal as 0x90))",
        R"(drums/preset.ini [button3x3] data: "1x1,2x1" is read as a list, which the server reads as empty; put the value in double quotes)",
        R"(drums/preset.ini [button9x9]: is outside the grid of 4 columns and 4 rows, so no pad reads it)",
        R"(drums/preset.ini [button01x02]: is never read: pad 5 reads [button1x2])",
    };
    // Looked up by beginning and in any order; the count below is what rules out extra lines.
    for (const QString& line : expected) {
        const bool found =
            std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(line); });
        EXPECT_TRUE(found) << "missing: " << line.toStdString() << "\n" << result.out;
    }
    // Nothing else: the good pads (button1x1's sample through a keyword, 3x1
    // apart from its note) give no line.
    EXPECT_EQ(lines.size(), expected.size() + 1) << result.out;
    // One line for each finding and one for the summary: 22 mistakes make 23 lines, and the last
    // reads "22 problems in 2 files checked".
    EXPECT_EQ(lines.last(), QString::number(expected.size()) + " problems in 2 files checked");

    // The same findings as JSON.
    const ProcessResult json = check({"--json", home.path().toStdString()});
    EXPECT_EQ(json.exitStatus, 1);
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
    const QJsonArray problems = root["problems"].toArray();
    // The number of problems must agree with the text run, where the summary line is not a
    // problem. Only the first entry is then compared field by field.
    ASSERT_EQ(problems.size(), expected.size()) << json.out;
    const QJsonObject first = problems.at(0).toObject();
    // The JSON splits what the text joins: the group comes without its brackets and the value
    // without its quotes.
    EXPECT_EQ(first["file"].toString(), "tambrix.ini");
    EXPECT_EQ(first["group"].toString(), "Server");
    EXPECT_EQ(first["key"].toString(), "presetsync");
    EXPECT_EQ(first["value"].toString(), "no");
}

// Velocity layers: each pad of the table one case, with every line the check
// writes about it and nothing else; a pad whose layers are sound gives none.
TEST(Check, VelocityLayerMistakesAreNamedWithTheirPad)
{
    // One entry makes one pad. In the gap case, 1-40 and 60-120 leave both 41-59 and 121-127 free,
    // so two lines are due; in the overlap case, 1-63 and 50-127 share 50-63, which the earlier
    // layer plays. Ranges that are equal are alternates and give no line, as the first entry
    // shows.
    const struct
    {
        const char* keys;
        // What follows the file and group in the output, in the order it is written; the word
        // FOLDER is replaced by the real sample folder.
        QStringList lines;
    } pads[] = {
        // Soft and hard, two alternates each, the whole scale: clean.
        {"data=!a.wav\nvelocity=1-63\ndata2=!a.wav\nvelocity2=1-63\ndata3=!a.wav\nvelocity3=64-127\n"
         "data4=!a.wav\nvelocity4=64-127\nselect=random\ngain4=0.8\n",
         {}},
        {"data=!a.wav\nvelocity=1-40\ndata2=!a.wav\nvelocity2=60-120\n",
         {"velocities 41-59 fall in no layer's range (they play the nearest layer below)",
          "velocities 121-127 fall in no layer's range (they play the nearest layer below)"}},
        {"data=!a.wav\nvelocity=10-127\n",
         {"velocities 1-9 fall in no layer's range (they play the nearest layer above)"}},
        {"data=!a.wav\nvelocity=1-63\ndata2=!a.wav\nvelocity2=50-127\n",
         {R"(velocity2: "50-127" overlaps "1-63" of velocity: velocities 50-63 play data (only equal ranges are alternates))"}},
        {"data=!a.wav\nvelocity=1-63\ndata2=!missing.wav\nvelocity2=64-127\n",
         {R"(data2: "!missing.wav" names the sample "FOLDERmissing.wav", which cannot be loaded: File not found.)"}},
        {"data=!a.wav\ndata2=!broken.wav\n",
         {R"(data2: "!broken.wav" names the sample "FOLDERbroken.wav", which cannot be loaded: )"}},
        {"data=!a.wav\nvelocity=\"1-63\"\ndata2=!a.wav\nvelocity2=64_127\n",
         {R"(velocity2: "64_127" is not a velocity range LO-HI from 1 to 127, such as 1-63 (it reads as 1-127))"}},
        {"data=!a.wav\nvelocity=0-127\n",
         {R"(velocity: "0-127" is not a velocity range LO-HI from 1 to 127, such as 1-63 (it reads as 1-127))"}},
        {"data=!a.wav\nvelocity=90-20\n",
         {R"(velocity: "90-20" is not a velocity range LO-HI from 1 to 127, such as 1-63 (it reads as 1-127))"}},
        {"data=!a.wav\ndata2=!a.wav\ndata4=!a.wav\nvelocity4=1-10\n",
         {"data4: is never read: there is no data3, and a pad's layers stop at the first one missing",
          "velocity4: is never read: the pad has no layer 4 (data4)"}},
        {"data2=!a.wav\n",
         {R"(data: is missing: a "play" pad needs a sample, or it stays silent)",
          "data2: is never read: there is no data, and a pad's layers stop at the first one missing"}},
        {"data=!a.wav\ndata33=!a.wav\nselect=roundrobin\n", {"data33: is never read: a pad holds at most 32 layers"}},
        {"data=!a.wav\ndata2=!a.wav\nselect=shuffle\n",
         {R"(select: "shuffle" is not one of "roundrobin", "random" (it means roundrobin))"}},
        {"data=!a.wav\ngain=loud\n", {R"(gain: "loud" is not a number (it reads as 0; the decimal mark is a point))"}},
    };
    // The grid is as wide as the table, so a new entry needs no other change; with too few columns
    // its pad would be reported as outside the grid.
    const int columns = int(std::size(pads));
    TestHome home;
    home.write("tambrix.ini", "[Preset]\npreset=kit\n");
    home.writeSample("kit/a.wav");
    home.write("kit/broken.wav", "RIFF....WAVEnothing");
    QByteArray ini = "[Global]\ncolumns=" + QByteArray::number(columns) + "\nrows=1\n";
    // Pads count from 1 and the table from 0, hence the pad - 1 here and below.
    for (int pad = 1; pad <= columns; ++pad)
        ini += "[button" + QByteArray::number(pad) + "x1]\naction=play\n" + pads[pad - 1].keys;
    home.write("kit/preset.ini", ini);

    const ProcessResult result = check({home.path().toStdString()});
    const QStringList lines = linesOf(result.out);
    for (int pad = 1; pad <= columns; ++pad) {
        const QString prefix = "kit/preset.ini [button" + QString::number(pad) + "x1]";
        QStringList heard;
        // Strips the separator as well: a finding about a whole group goes on with a colon and a
        // space, one about a key with a space alone. What is left begins with the key or the
        // message.
        for (const QString& line : lines)
            if (line.startsWith(prefix))
                heard << line.mid(prefix.size()).remove(QRegularExpression("^:? "));
        QStringList expected = pads[pad - 1].lines;
        expected.replaceInStrings("FOLDER", home.path() + "kit/");
        // Must match exactly, so that an unexpected line about this pad is caught, and the loop
        // below cannot index past either list.
        ASSERT_EQ(heard.size(), expected.size()) << "pad " << pad << ":\n" << result.out;
        // Compared by beginning, as the reason why broken.wav does not load is left open in the
        // table.
        for (int i = 0; i < expected.size(); ++i)
            EXPECT_TRUE(heard[i].startsWith(expected[i])) << "pad " << pad << ": " << heard[i].toStdString();
    }
    // The clean first pad does not change the status: one finding anywhere is enough for 1.
    EXPECT_EQ(result.exitStatus, 1);
}

// The drum keys: good values give no line, in a pad and in [Global]; a
// curve or a fade that is none is named with what it means instead.
TEST(Check, VelocityCurvesAndChokeFades)
{
    TestHome home;
    home.write("tambrix.ini", "[Preset]\npreset=kit\n");
    home.writeSample("kit/hit.wav");
    // The good values here include the ends of what is easily refused: a fade of 0, a fade with a
    // fraction, 2.5, and an empty choke. The bad ones are a word, a negative number and 20000,
    // beyond the limit of 10000. Button 2 shows that curve names are case-sensitive.
    home.write("kit/preset.ini", "[Global]\ncolumns=4\nrows=1\nvelcurve=linear\nchokefade=soft\n"
                                 "[button1x1]\naction=play\ndata=!hit.wav\nvelcurve=fixed\nchoke=hats\nchokefade=0\n"
                                 "[button2x1]\naction=play\ndata=!hit.wav\nvelcurve=Linear\nchoke=hats\nchokefade=-3\n"
                                 "[button3x1]\naction=play\ndata=!hit.wav\nvelcurve=natual\nchokefade=20000\n"
                                 "[button4x1]\naction=play\ndata=!hit.wav\nvelcurve=natural\nchokefade=2.5\nchoke=\n");
    const ProcessResult result = check({home.path().toStdString()});
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    // Within a group the findings follow the alphabet, not the file: chokefade comes before
    // velcurve, though every group above writes velcurve first.
    const QStringList expected = {
        R"(kit/preset.ini [Global] chokefade: "soft" is not a fade in milliseconds from 0 to 10000 (it means 5))",
        R"(kit/preset.ini [button2x1] chokefade: "-3" is not a fade in milliseconds from 0 to 10000 (it means 5))",
        R"(kit/preset.ini [button2x1] velcurve: "Linear" is not one of "natural", "linear", "fixed" (it means "natural") (did you mean "linear"?))",
        R"(kit/preset.ini [button3x1] chokefade: "20000" is not a fade in milliseconds from 0 to 10000 (it means 5))",
        R"(kit/preset.ini [button3x1] velcurve: "natual" is not one of "natural", "linear", "fixed" (it means "natural") (did you mean "natural"?))",
        "5 problems in 2 files checked",
    };
    // The whole output in one comparison, so an extra line, a missing one or a changed order fails
    // as well.
    EXPECT_EQ(linesOf(result.out).join('\n').toStdString(), expected.join('\n').toStdString());
}

// A pad's MIDI note: numbers, note names and an empty value (no note on
// purpose) pass; what names no note is said, as the server says it.
TEST(Check, MidiNotesThatNameNoNoteAreNamed)
{
    TestHome home;
    home.write("tambrix.ini", "[Preset]\npreset=kit\n");
    home.writeSample("kit/hit.wav");
    // Pads 1 to 3 are good: a number, a name with its dash, and an empty value. Of the others, 128
    // is one above the highest number, Db3 is a flat where only sharps have names, and E10 is one
    // semitone above D#10, the last name.
    home.write("kit/preset.ini", "[Global]\ncolumns=6\nrows=1\n"
                                 "[button1x1]\naction=play\ndata=!hit.wav\nmidinote=36\n"
                                 "[button2x1]\naction=play\ndata=!hit.wav\nmidinote=C-3\n"
                                 "[button3x1]\naction=play\ndata=!hit.wav\nmidinote=\n"
                                 "[button4x1]\naction=play\ndata=!hit.wav\nmidinote=128\n"
                                 "[button5x1]\naction=play\ndata=!hit.wav\nmidinote=Db3\n"
                                 "[button6x1]\naction=play\ndata=!hit.wav\nmidinote=E10\n");
    const ProcessResult result = check({home.path().toStdString()});
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    // The same ending for all three, whether the value fails as a number or as a name.
    const QString noNote =
        R"( is not a MIDI note (0 to 127, or a note name from C-0 to D#10; the pad plays on no note))";
    const QStringList expected = {
        R"(kit/preset.ini [button4x1] midinote: "128")" + noNote,
        R"(kit/preset.ini [button5x1] midinote: "Db3")" + noNote,
        R"(kit/preset.ini [button6x1] midinote: "E10")" + noNote,
        "3 problems in 2 files checked",
    };
    EXPECT_EQ(linesOf(result.out).join('\n').toStdString(), expected.join('\n').toStdString());
}

// The launch on the beat: quantize in a pad and in [Global], the timeline in
// [Link] of the main file; good values pass without a word.
TEST(Check, QuantizeAndTheTimelineAreChecked)
{
    TestHome home;
    // Both values lie just outside their range: a tempo of 1000 is one above 999, and a quantum
    // must be above 0, so 0 itself is refused. Each message names the default that takes its
    // place.
    home.write("tambrix.ini", "[Preset]\npreset=kit\n[Link]\nenabled=true\ntempo=1000\nquantum=0\n");
    home.writeSample("kit/hit.wav");
    // The word is bar, so bars is refused, and so is 0, while 1.5 shows that a fraction of a beat
    // is allowed. A quantizestop of yes gives no finding, unlike the no given to presetsync in the
    // fixture, which reads as true against its meaning.
    home.write("kit/preset.ini", "[Global]\ncolumns=3\nrows=1\nquantize=bars\nquantizestop=yes\n"
                                 "[button1x1]\naction=play\ndata=!hit.wav\nquantize=bar\nquantizestop=true\n"
                                 "[button2x1]\naction=play\ndata=!hit.wav\nquantize=0\n"
                                 "[button3x1]\naction=play\ndata=!hit.wav\nquantize=1.5\nquantizestop=false\n");
    const ProcessResult result = check({home.path().toStdString()});
    EXPECT_EQ(result.exitStatus, 1) << result.err;
    // The main file comes first, then the preset. Its keys are again in alphabetical order:
    // quantum before tempo.
    const QStringList expected = {
        R"(tambrix.ini [Link] quantum: "0" is not a number of beats to a bar above 0 up to 64 (it means 4))",
        R"(tambrix.ini [Link] tempo: "1000" is not a tempo from 20 to 999 beats a minute (it means 120))",
        R"(kit/preset.ini [Global] quantize: "bars" is not off, beat, bar or a number of beats above 0 up to 1024 (it means off))",
        R"(kit/preset.ini [button2x1] quantize: "0" is not off, beat, bar or a number of beats above 0 up to 1024 (it means off))",
        "4 problems in 2 files checked",
    };
    EXPECT_EQ(linesOf(result.out).join('\n').toStdString(), expected.join('\n').toStdString());
}

TEST(Check, TheDemoHomeIsCleanAndEveryPresetIsChecked)
{
    // The two files are tambrix.ini and the preset it names.
    const ProcessResult result = check({TAMBRIX_DEMO_HOME});
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "No problems in 2 files checked\n");

    // One file more than before: --all adds the preset that is not the current one, and that must
    // be clean too.
    const ProcessResult all = check({"--all", TAMBRIX_DEMO_HOME});
    EXPECT_EQ(all.exitStatus, 0) << all.out << all.err;
    EXPECT_EQ(all.out, "No problems in 3 files checked\n");
}

TEST(Check, APresetNamedOnTheCommandLineAndAMissingOne)
{
    TestHome home;
    home.write("tambrix.ini", "[Preset]\npreset=a\n");
    home.write("a/preset.ini", "");
    // The mistake is in b while the current preset is a, so the finding can only come from the
    // name on the command line.
    home.write("b/preset.ini", "[button1x1]\nvolume=loud\n");
    const ProcessResult b = check({home.path().toStdString(), "b"});
    EXPECT_EQ(b.exitStatus, 1);
    EXPECT_TRUE(QString::fromStdString(b.out).startsWith("b/preset.ini [button1x1] volume: \"loud\"")) << b.out;

    const ProcessResult missing = check({home.path().toStdString(), "c"});
    EXPECT_EQ(missing.exitStatus, 1);
    // A preset that is not there still counts among the files checked, hence 2, and a single
    // finding is written as "1 problem", not "1 problems".
    EXPECT_EQ(missing.out, "c/preset.ini: is not found\n1 problem in 2 files checked\n");
}

// A sample name with an accent, written in a UTF-8 file and in a Latin-1 one:
// both name the same file, as the server reads them.
TEST(Check, Utf8AndLatin1PresetsNameTheSameSample)
{
    TestHome home;
    home.write("tambrix.ini", "[Preset]\npreset=utf8\n");
    // Both sample names are UTF-8 on disk, where the accented letter is the bytes C3 A9. Only the
    // text of the two presets differs: the second writes it as the single byte E9.
    home.writeSample("utf8/caf\xc3\xa9.wav");
    home.writeSample("latin1/caf\xc3\xa9.wav");
    home.write("utf8/preset.ini", "[button1x1]\naction=play\ndata=!caf\xc3\xa9.wav\n");
    home.write("latin1/preset.ini", "[button1x1]\naction=play\ndata=!caf\xe9.wav\n");
    // Needs --all, as only the utf8 preset is the current one; the Latin-1 file would otherwise go
    // unread.
    const ProcessResult result = check({"--all", home.path().toStdString()});
    EXPECT_EQ(result.exitStatus, 0) << result.out;
    EXPECT_EQ(result.out, "No problems in 3 files checked\n");
}

// What a hostile preset.ini holds reaches the terminal as the server's log
// shows it: an ESC that would clear the screen and a C1 CSI (U+009B) are
// written as \x escapes in the text, and as \u escapes in the JSON, which
// still reads back as the file's own text.
TEST(Check, ControlCharactersNeverReachTheTerminalRaw)
{
    TestHome home;
    home.write("tambrix.ini", "[Preset]\npreset=p\n");
    // The bytes C2 9B are U+009B in UTF-8. The string is split after them because a hexadecimal
    // escape takes every hex digit that follows, and the 2 would become part of it.
    home.write("p/preset.ini", "[\x1b[2J]\nx=1\n[button1x1]\nvolume=\xc2\x9b"
                               "2J\n");
    const ProcessResult text = check({home.path().toStdString()});
    EXPECT_EQ(text.exitStatus, 1);
    // The backslashes are doubled: the output holds the four characters \x1b in place of the one
    // ESC byte.
    EXPECT_EQ(text.out, "p/preset.ini [\\x1b[2J]: is a group the server never reads\n"
                        "p/preset.ini [button1x1] volume: \"\\x9b2J\" is not a number (it reads as 0; the decimal "
                        "mark is a point)\n"
                        "2 problems in 2 files checked\n");

    const ProcessResult json = check({"--json", home.path().toStdString()});
    // Searched in the raw output, before any parsing, since parsing turns the escapes back into
    // the characters themselves.
    EXPECT_EQ(json.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(json.out.find("\xc2\x9b"), std::string::npos);
    const QJsonArray problems =
        QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object()["problems"].toArray();
    ASSERT_EQ(problems.size(), 2) << json.out;
    // After parsing, group and value are again exactly what the file holds, so a program reading
    // the JSON loses nothing.
    EXPECT_EQ(problems.at(0).toObject()["group"].toString(), QString::fromUtf8("\x1b[2J"));
    EXPECT_EQ(problems.at(1).toObject()["value"].toString(), QString::fromUtf8("\xc2\x9b"
                                                                               "2J"));
}

// Without a tambrix.ini the server reads there is no current preset: the
// plain check names the file and no preset.ini it would never look for.
TEST(Check, AnEmptyTambrixIniIsAFindingAndNamesNoPreset)
{
    TestHome home;
    home.write("tambrix.ini", "");
    const ProcessResult result = check({home.path().toStdString()});
    EXPECT_EQ(result.exitStatus, 1);
    // Only one file is counted, in contrast to a named preset that is missing, which counts as the
    // second.
    EXPECT_EQ(result.out, "tambrix.ini: is empty, so the server does not start\n1 problem in 1 file checked\n");
}

TEST(Check, BadArgumentsExitWithTwo)
{
    // In turn: no arguments, an unknown option, a home that does not exist, two presets where one
    // is allowed, and --all together with a preset.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{},
                                                      {"--frob", TAMBRIX_DEMO_HOME},
                                                      {"/nonexistent/home"},
                                                      {TAMBRIX_DEMO_HOME, "a", "b"},
                                                      {"--all", TAMBRIX_DEMO_HOME, "drums"}}) {
        const ProcessResult result = check(arguments);
        // Status 2 keeps a wrong call apart from 1, which means that mistakes were found. The
        // message goes to the error output and the normal output stays empty, so nothing there can
        // be taken for a finding.
        EXPECT_EQ(result.exitStatus, 2) << result.err;
        EXPECT_NE(result.err.find("Try 'tambrix-check --help' for more information."), std::string::npos);
        EXPECT_TRUE(result.out.empty());
    }
    const ProcessResult help = check({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the output begins with the text.
    EXPECT_EQ(help.out.rfind("Usage: tambrix-check ", 0), 0u) << help.out;
}

} // namespace

namespace {

// The pad page's host names are a list, one or several, as the server takes them.
TEST(Check, PadPageHostNamesAreKnownInEitherForm)
{
    // QSettings reads the second value, with its bare comma, as a list rather than as text. For a
    // pad's data key that is a mistake, as CheckMistakes shows; for webhosts both forms must pass.
    for (const char* hosts : {"studio.lan", "studio.lan, drums.example"}) {
        TestHome home;
        home.write("tambrix.ini", QByteArray("[Preset]\npreset=a\n[Server]\nwebport=3455\nwebhosts=") + hosts + "\n");
        home.write("a/preset.ini", "");
        const ProcessResult result = check({home.path().toStdString()});
        EXPECT_EQ(result.exitStatus, 0) << hosts;
        EXPECT_EQ(result.out, "No problems in 2 files checked\n") << hosts;
    }
}

// Every key the server reads, written at its own default, is one the check
// knows and takes: the check and the reads share one table of keys.
TEST(Check, EveryKeyAtItsDefaultIsTaken)
{
    QMap<QString, QByteArray> groups;
    // Starting values without which the home could not be clean: a current preset, and a pad that
    // has an action and a sample.
    groups["Preset"] = "preset=a\n";
    groups["button1x1"] = "action=play\ndata=!kick.wav\n";
    for (const SettingKey& row : settingSchema) {
        // Empty defaults say "not set" (an empty action is no action), and a
        // numbered key needs its layer's sample.
        if (row.defaultValue[0] == '\0' || row.firstNumber != 0 || row.type == SettingType::Deprecated)
            continue;
        // The rows for pad keys carry a general group name, which no preset uses; they are written
        // to one real pad instead.
        const QString group = row.group == QLatin1String(kPadGroup) ? QStringLiteral("button1x1") : row.group;
        // Collected by group first, so that each group is written once, however the rows of the
        // table are ordered.
        groups[group] += QByteArray(row.key) + "=" + row.defaultValue + "\n";
    }
    QByteArray main, preset;
    for (auto it = groups.begin(); it != groups.end(); ++it) {
        // These four groups live in tambrix.ini and all others in the preset. A further group of
        // the main file has to be named here, or its keys would be written to the preset, where
        // they do not belong.
        const bool inMain = it.key() == "Preset" || it.key() == "Server" || it.key() == "System" || it.key() == "Link";
        (inMain ? main : preset) += "[" + it.key().toLatin1() + "]\n" + it.value();
    }
    TestHome home;
    home.write("tambrix.ini", main);
    home.write("a/preset.ini", preset);
    home.writeSample("a/kick.wav");
    const ProcessResult result = check({home.path().toStdString()});
    // On failure both files are printed, since their text is built from the table and stands
    // nowhere in the source.
    EXPECT_EQ(result.exitStatus, 0) << main.toStdString() << preset.toStdString();
    EXPECT_EQ(result.out, "No problems in 2 files checked\n");
}

TEST(Check, RecordingAndMidiInputKeysAreKnownAndJudged)
{
    TestHome home;
    // The folder and the MIDI input are good and give no line. The channel 17 is one above the
    // last, 16, and Wav fails only by its capital letter, which is why the message can suggest
    // "wav".
    home.write("tambrix.ini", "[Preset]\npreset=a\n[System]\nrecorddir=takes\nrecordformat=Wav\nmidiin=nanoPAD\n"
                              "midichannel=17\n");
    home.write("a/preset.ini", "");
    const ProcessResult result = check({home.path().toStdString()});
    EXPECT_EQ(result.exitStatus, 1);
    // midichannel comes first by alphabet, although the file writes recordformat before it.
    const QStringList expected = {
        R"(tambrix.ini [System] midichannel: "17" is not 0 (all channels) or a channel from 1 to 16 (all channels are listened to))",
        R"(tambrix.ini [System] recordformat: "Wav" is not one of "flac", "wav" (it records FLAC) (did you mean "wav"?))",
        "2 problems in 2 files checked",
    };
    EXPECT_EQ(linesOf(result.out).join('\n').toStdString(), expected.join('\n').toStdString());
}

} // namespace
