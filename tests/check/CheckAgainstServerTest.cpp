// tambrix-check never says less than the server: every bad home below is
// given to the real server and to the real checker, and whatever the server
// refuses to start on, refuses as a preset or logs an error for, the checker
// must name, with exit status 1, in its plain run and with --all.
#include "ChildProcess.h"
#include "ServerProcess.h"
#include "TestHome.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cctype>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

struct BadHome
{
    // Also the key to the special set-ups in the test body, which compare it as exact text, and
    // the source of the test's name. Changing one of those three names here alone would leave its
    // home without the folder or the link.
    const char* name;
    // tambrix.ini after [Preset] preset=p and [Server] port=... (the pad page
    // and OSC off unless the text turns them on); null: no tambrix.ini at all.
    const char* main;
    const char* preset; // p/preset.ini; null: none
    // Any part of the output will do: some cases give the start of a line, others only a piece
    // from its middle.
    const char* found;  // what the checker's output must hold
};

// A pad without a mistake, for the cases whose mistake is elsewhere; its sample a.wav is written
// into every home.
const char* const kPad = "[button1x1]\naction=play\ndata=!a.wav\n";

// What the server did with the home: true when it ended with an error, or
// when its start-up (up to "Listening on port") wrote an error or a warning.
bool serverRejects(const TestHome& home, QString& why)
{
    ServerProcess server(home.path());
    const QString listening = server.waitForLineStartingWith("Listening on port ", 10s);
    const QStringList lines = server.lines();
    // Filled in before the verdict, so that the caller can show the server's output whichever way
    // it goes.
    why = lines.join('\n');
    // A null string means that the line was not seen within the time limit. Then only an exit
    // status of 1 counts as a rejection; another status makes the case fail as no bad home.
    if (listening.isNull())
        return server.waitForExit() == 1;
    // The server is up, so its log decides. The prefixes are matched at the start of a line only;
    // the same words further in do not count.
    for (const QString& line : lines)
        if (line.startsWith("Error") || line.startsWith("FMOD error") || line.startsWith("WARNING") ||
            line.startsWith("Keyword expansion"))
            return true;
    return false;
}

// Options come before the home directory on the command line. The server must have finished with
// the home by now: its process ended with serverRejects().
ProcessResult check(const std::vector<std::string>& options, const TestHome& home)
{
    std::vector<std::string> command{TAMBRIX_CHECK_BIN};
    command.insert(command.end(), options.begin(), options.end());
    command.push_back(home.path().toStdString());
    return runProcess(command);
}

class CheckAgainstServer : public testing::TestWithParam<BadHome>
{ };

// The server is judged first and the checker second, both on the same files, so that a finding is
// always held against a rejection that really happened.
TEST_P(CheckAgainstServer, TheCheckerNamesWhatTheServerRejects)
{
    const BadHome& c = GetParam();
    TestHome home;
    // An empty text gives a truly empty file, without the [Preset] and [Server] lines. Otherwise
    // the case's own text comes last, so that a second [Server] group in it can replace webport=0,
    // as webport=70000 does.
    if (c.main)
        home.write("tambrix.ini", *c.main == '\0' ? QByteArray()
                                                  : "[Preset]\npreset=p\n[Server]\nport=" +
                                                        QByteArray::number(freeUdpPort()) + "\nwebport=0\n" + c.main);
    if (c.preset)
        home.write("p/preset.ini", c.preset);
    // Written even when the case has no preset.ini: it brings the folder p into being, which the
    // symlink below needs.
    home.writeSample("p/a.wav");
    const QByteArray presetPath = QFile::encodeName(home.path() + "p/preset.ini");
    // The target is relative to the folder the link lies in, so preset.ini points to itself and
    // can never be opened.
    if (QByteArray(c.name) == "preset.ini is a symlink loop") {
        ASSERT_EQ(::symlink("preset.ini", presetPath.constData()), 0);
    }
    // A file beneath the name turns preset.ini itself into a folder. This works because the case
    // has a null preset, so no file of that name was written above; the same goes for tambrix.ini
    // below.
    if (QByteArray(c.name) == "preset.ini is a folder")
        home.write("p/preset.ini/x", "");
    if (QByteArray(c.name) == "tambrix.ini is a folder")
        home.write("tambrix.ini/x", "");

    QString serverOutput;
    // Guards the table: a home that the server accepts would prove nothing about the checker, so
    // the test stops here.
    ASSERT_TRUE(serverRejects(home, serverOutput)) << "not a bad home for the server:\n" << serverOutput.toStdString();
    // Two runs, one without options and one with --all: each must report the mistake by itself.
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--all"}}) {
        const ProcessResult result = check(options, home);
        const std::string how = options.empty() ? "plain check" : "--all";
        EXPECT_EQ(result.exitStatus, 1) << how << "\n" << result.out << result.err;
        EXPECT_NE(result.out.find(c.found), std::string::npos) << how << " misses: " << c.found << "\n"
                                                               << result.out << "the server said:\n"
                                                               << serverOutput.toStdString();
    }
}

// A case needs a text that the server rejects and the words the checker uses for it. The two
// buffer cases expect the same FMOD error 37, reached once through zero and once through 5000
// buffers. In the last case the keyword a stands for itself twice, so every replacement leaves
// more to replace.
INSTANTIATE_TEST_SUITE_P(
    BadHomes, CheckAgainstServer,
    testing::Values(
        BadHome{"no tambrix.ini", nullptr, kPad, "tambrix.ini: is not found in the home directory"},
        BadHome{"tambrix.ini is empty", "", kPad, "tambrix.ini: is empty, so the server does not start"},
        BadHome{"tambrix.ini is a folder", nullptr, kPad, "tambrix.ini: cannot be read: it is a directory"},
        BadHome{"tambrix.ini holds a variant", "[System]\nx=@Variant(\\0\\0\\0\\x7f)\n", kPad,
                "tambrix.ini: cannot be read: it holds a value in QSettings' @Variant form"},
        BadHome{"preset.ini is missing", "[System]\noutput=nosound\n", nullptr, "p/preset.ini: is not found"},
        BadHome{"preset.ini is a folder", "[System]\noutput=nosound\n", nullptr,
                "p/preset.ini: cannot be read: it is a directory"},
        BadHome{"preset.ini is a symlink loop", "[System]\noutput=nosound\n", nullptr, "p/preset.ini: is not found"},
        BadHome{"a grid beyond the limit", "[System]\noutput=nosound\n", "[Global]\ncolumns=4\nrows=4000000\n",
                "p/preset.ini [Global]: has a grid of 4 columns x 4000000 rows = 16000000 pads, more than the 65535"},
        BadHome{"a buffer the sound system refuses", "[System]\noutput=nosound\nbufferlength=0\nnumbuffers=0\n", kPad,
                "tambrix.ini [System] bufferlength: \"0\" with numbuffers \"0\" is refused by the sound system: the "
                "server logs FMOD error 37"},
        BadHome{"too many buffers", "[System]\noutput=nosound\nnumbuffers=5000\n", kPad,
                "is refused by the sound system: the server logs FMOD error 37"},
        BadHome{"an address that is none", "[Server]\naddress=localhost\n[System]\noutput=nosound\n", kPad,
                "tambrix.ini [Server] address: \"localhost\" is not an IP address"},
        BadHome{"an unknown output", "[System]\noutput=nosound2\n", kPad,
                "tambrix.ini [System] output: \"nosound2\" is not an output name"},
        BadHome{"a master volume out of range", "[System]\noutput=nosound\nvolume=9\n", kPad,
                "tambrix.ini [System] volume: \"9\" is not a number from 0 to 4"},
        BadHome{"usemidi in [System]", "[System]\noutput=nosound\nusemidi=true\n", kPad,
                "tambrix.ini [System] usemidi: \"true\" is not read here"},
        BadHome{"a web port that is none", "[Server]\nwebport=70000\n[System]\noutput=nosound\n", kPad,
                "tambrix.ini [Server] webport: \"70000\" is not a port number from 0 to 65535"},
        BadHome{"the last web port", "[Server]\nwebport=65535\n[System]\noutput=nosound\n", kPad,
                "tambrix.ini [Server] webport: \"65535\" leaves no port above it"},
        BadHome{"an OSC port that is none", "[Server]\noscport=-1\n[System]\noutput=nosound\n", kPad,
                "tambrix.ini [Server] oscport: \"-1\" is not a port number from 0 to 65535"},
        BadHome{"OSC on one address", "[Server]\naddress=127.0.0.1\noscport=9999\n[System]\noutput=nosound\n", kPad,
                "tambrix.ini [Server] oscport: \"9999\" cannot listen on one address only"},
        BadHome{"a sample that is missing", "[System]\noutput=nosound\n", "[button1x1]\naction=play\ndata=!b.wav\n",
                "p/preset.ini [button1x1] data: \"!b.wav\" names the sample"},
        BadHome{"a keyword that keeps doubling", "[System]\noutput=nosound\n",
                "[Keyword]\na=%a%%a%\n[button1x1]\naction=play\ndata=%a%%a%%a%%a%%a%%a%%a%%a%%a%%a%%a%%a%%a%\n",
                "p/preset.ini [button1x1] data: \"%a%"}),
    [](const testing::TestParamInfo<BadHome>& info) {
        // A test name may hold only letters, digits and underscores, so "no tambrix.ini" becomes
        // no_tambrix_ini. Two cases must still differ after this replacement, or GoogleTest
        // refuses the suite.
        std::string name;
        for (const char* c = info.param.name; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

} // namespace
