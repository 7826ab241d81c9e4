// tambrix-check, run as a program on real ini files and samples.

#include "ChildProcess.h"
#include "TestHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

ProcessResult check(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), TAMBRIX_CHECK_BIN);
    return runProcess(arguments);
}

QStringList linesOf(const std::string& text)
{
    return QString::fromStdString(text).split('\n', Qt::SkipEmptyParts);
}

// One of each mistake, each on a pad of its own so that every line can be
// told apart.
class CheckMistakes : public testing::Test
{
protected:
    void SetUp() override
    {
        home.write("tambrix.ini", "[Preset]\npreset=drums\n"
                                  "[Server]\nport=3455\npresetsync=no\n"
                                  "[System]\noutput=pipewire2\nvolumme=1\nbufferlength=64\n");
        home.writeSample("drums/kick.wav");
        home.write("drums/broken.wav", "RIFF....WAVEnothing");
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
    const QString folder = home.path() + "drums/";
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
    for (const QString& line : expected) {
        const bool found =
            std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(line); });
        EXPECT_TRUE(found) << "missing: " << line.toStdString() << "\n" << result.out;
    }
    // Nothing else: the good pads (button1x1's sample through a keyword, 3x1
    // apart from its note) give no line.
    EXPECT_EQ(lines.size(), expected.size() + 1) << result.out;
    EXPECT_EQ(lines.last(), QString::number(expected.size()) + " problems in 2 files checked");

    // The same findings as JSON.
    const ProcessResult json = check({"--json", home.path().toStdString()});
    EXPECT_EQ(json.exitStatus, 1);
    const QJsonObject root = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
    const QJsonArray problems = root["problems"].toArray();
    ASSERT_EQ(problems.size(), expected.size()) << json.out;
    const QJsonObject first = problems.at(0).toObject();
    EXPECT_EQ(first["file"].toString(), "tambrix.ini");
    EXPECT_EQ(first["group"].toString(), "Server");
    EXPECT_EQ(first["key"].toString(), "presetsync");
    EXPECT_EQ(first["value"].toString(), "no");
}

TEST(Check, TheDemoHomeIsCleanAndEveryPresetIsChecked)
{
    const ProcessResult result = check({TAMBRIX_DEMO_HOME});
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "No problems in 2 files checked\n");

    const ProcessResult all = check({"--all", TAMBRIX_DEMO_HOME});
    EXPECT_EQ(all.exitStatus, 0) << all.out << all.err;
    EXPECT_EQ(all.out, "No problems in 3 files checked\n");
}

TEST(Check, APresetNamedOnTheCommandLineAndAMissingOne)
{
    TestHome home;
    home.write("tambrix.ini", "[Preset]\npreset=a\n");
    home.write("a/preset.ini", "");
    home.write("b/preset.ini", "[button1x1]\nvolume=loud\n");
    const ProcessResult b = check({home.path().toStdString(), "b"});
    EXPECT_EQ(b.exitStatus, 1);
    EXPECT_TRUE(QString::fromStdString(b.out).startsWith("b/preset.ini [button1x1] volume: \"loud\"")) << b.out;

    const ProcessResult missing = check({home.path().toStdString(), "c"});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_EQ(missing.out, "c/preset.ini: is not found\n1 problem in 2 files checked\n");
}

// A sample name with an accent, written in a UTF-8 file and in a Latin-1 one:
// both name the same file, as the server reads them.
TEST(Check, Utf8AndLatin1PresetsNameTheSameSample)
{
    TestHome home;
    home.write("tambrix.ini", "[Preset]\npreset=utf8\n");
    home.writeSample("utf8/caf\xc3\xa9.wav");
    home.writeSample("latin1/caf\xc3\xa9.wav");
    home.write("utf8/preset.ini", "[button1x1]\naction=play\ndata=!caf\xc3\xa9.wav\n");
    home.write("latin1/preset.ini", "[button1x1]\naction=play\ndata=!caf\xe9.wav\n");
    const ProcessResult result = check({"--all", home.path().toStdString()});
    EXPECT_EQ(result.exitStatus, 0) << result.out;
    EXPECT_EQ(result.out, "No problems in 3 files checked\n");
}

TEST(Check, BadArgumentsExitWithTwo)
{
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{},
                                                      {"--frob", TAMBRIX_DEMO_HOME},
                                                      {"/nonexistent/home"},
                                                      {TAMBRIX_DEMO_HOME, "a", "b"},
                                                      {"--all", TAMBRIX_DEMO_HOME, "drums"}}) {
        const ProcessResult result = check(arguments);
        EXPECT_EQ(result.exitStatus, 2) << result.err;
        EXPECT_NE(result.err.find("Try 'tambrix-check --help' for more information."), std::string::npos);
        EXPECT_TRUE(result.out.empty());
    }
    const ProcessResult help = check({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.out.rfind("Usage: tambrix-check ", 0), 0u) << help.out;
}

} // namespace

namespace {

// The pad page's host names are a list, one or several, as the server takes them.
TEST(Check, PadPageHostNamesAreKnownInEitherForm)
{
    for (const char* hosts : {"studio.lan", "studio.lan, drums.example"}) {
        TestHome home;
        home.write("tambrix.ini", QByteArray("[Preset]\npreset=a\n[Server]\nwebport=3455\nwebhosts=") + hosts + "\n");
        home.write("a/preset.ini", "");
        const ProcessResult result = check({home.path().toStdString()});
        EXPECT_EQ(result.exitStatus, 0) << hosts;
        EXPECT_EQ(result.out, "No problems in 2 files checked\n") << hosts;
    }
}

} // namespace
