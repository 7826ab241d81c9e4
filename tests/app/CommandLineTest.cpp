#include "CommandLine.h"
#include "HomeDirectory.h"
#include "LogLines.h"
#include "ProgramRun.h"

#include <RtMidi.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

const QString server = QStringLiteral(TAMBRIX_SERVER);

const QByteArray helpText = "Tambrix is a fully configurable music creation tool for android platform.\n"
                            "Developed by Vornatek. :)\n"
                            "\n"
                            "Usage: tambrix-server.exe <homedir> (options)\n"
                            "\n"
                            "Options:\n"
                            "-h    Print this message.\n"
                            "-v    Print program version and quit.\n"
                            "-m    Print available MIDI ports (info) and quit.\n"
                            "\n"
                            "You can find more information about tambrix configuration here:\n"
                            "docs/configuration.md in the Tambrix server sources\n";
const QByteArray unknownOption = "Unknown option. Use '-h' option for more info.\n";
const QByteArray noHomeDirectory = "You must specify a home directory! Use '-h' option for more info.\n";

TEST(CommandLine, OptionsPrintTheirTextAndEndWithStatusOne)
{
    struct Case
    {
        QStringList arguments;
        QByteArray output;
    };
    const Case cases[] = {
        {{}, noHomeDirectory},
        {{""}, noHomeDirectory},
        {{"", "-v"}, noHomeDirectory},
        {{"-v"}, "1.5fix\n"},
        {{"-h"}, helpText},
        // Only the first option is acted on.
        {{"-hv"}, helpText},
        {{"-vh"}, "1.5fix\n"},
        {{"-v", "-h"}, "1.5fix\n"},
        {{"-h", "/srv/music"}, helpText},
        // No long options, and the parser's own ':' is no option letter.
        {{"--help"}, unknownOption},
        {{"--version"}, unknownOption},
        {{"-x"}, unknownOption},
        {{"-:"}, unknownOption},
        {{"-x", "-v"}, unknownOption},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(("arguments: " + c.arguments.join(" | ")).toStdString());
        const ProgramResult result = runProgram(server, c.arguments);
        ASSERT_TRUE(result.finished);
        EXPECT_FALSE(result.crashed);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, c.output);
        EXPECT_EQ(result.err, QByteArray());
    }
}

// The server starts whenever the first argument is no option, whatever
// follows it. The home directory here is empty, so the run that follows the
// banner cannot get far.
TEST(CommandLine, FirstArgumentThatIsNoOptionStartsTheServer)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QStringList banner = {
        "[T] Tambrix server is running!",
        "[T] Version: 1.5fix",
        "[T] OS version: " + QSysInfo::prettyProductName(),
    };
    const QStringList cases[] = {
        {home.path(), "-v"},
        {home.path() + "/", "-h", "-m"},
        // "--" ends the options and is then the home directory itself,
        // relative to the working directory.
        {"--", "-v"},
        {"-", "-v"},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(("arguments: " + arguments.join(" | ")).toStdString());
        const ProgramResult result = runProgram(server, arguments, home.path());
        ASSERT_TRUE(result.finished);
        EXPECT_FALSE(result.crashed);
        EXPECT_EQ(result.exitCode, 1);
        const QStringList lines = unstamped(QString::fromUtf8(result.out)).split('\n');
        ASSERT_GE(lines.size(), banner.size()) << result.out.constData();
        EXPECT_EQ(lines.mid(0, banner.size()), banner);
        EXPECT_FALSE(lines.contains("1.5fix")) << result.out.constData();
        EXPECT_FALSE(result.out.contains("Usage:")) << result.out.constData();
    }
}

// Takes one back end's part of the -m listing off the front of lines: its
// error, or the port count and one line per port.
void takePortBlock(QStringList& lines)
{
    ASSERT_FALSE(lines.isEmpty());
    const QString first = lines.takeFirst();
    if (first.startsWith("[T] Rtmidi error: ") || first == "[T] There are no MIDI output ports available! Saaad D:")
        return;
    const QRegularExpression header(
        "^\\[T\\] There (is 1 MIDI output port|are (\\d+) MIDI output ports) available\\.$");
    const QRegularExpressionMatch match = header.match(first);
    ASSERT_TRUE(match.hasMatch()) << first.toStdString();
    const int ports = match.captured(2).isEmpty() ? 1 : match.captured(2).toInt();
    ASSERT_GE(lines.size(), ports);
    for (int i = 0; i < ports; ++i)
        EXPECT_TRUE(lines.takeFirst().startsWith(QString("[T] Output Port #%1: ").arg(i)));
}

TEST(CommandLine, MidiOptionListsThePortsOfEveryBackend)
{
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    ASSERT_FALSE(apis.empty());
    const QString versionLine = QString("[T] RTMidi version: %1 (bundled with '%2')")
                                    .arg(RTMIDI_VERSION, QString::fromStdString(RtMidi::getApiName(apis.front())));

    const ProgramResult result = runProgram(server, {"-m", "-v"});
    ASSERT_TRUE(result.finished);
    EXPECT_FALSE(result.crashed);
    EXPECT_EQ(result.exitCode, 1);
    QStringList lines = unstamped(QString::fromUtf8(result.out)).split('\n');
    EXPECT_EQ(lines.takeLast(), QString()) << "output does not end with a line feed";
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.takeFirst(), versionLine);

    // Without an ALSA sequencer RtMidi's default back end cannot start: its
    // error stands in for its ports, and the other back ends are listed all
    // the same.
    ASSERT_FALSE(lines.isEmpty());
    if (!QFile::exists("/dev/snd/seq")) {
        EXPECT_EQ(lines.front(),
                  "[T] Rtmidi error: MidiOutAlsa::initialize: error creating ALSA sequencer client object.");
    }
    if (!lines.front().startsWith("[T] Rtmidi error: ")) {
        EXPECT_EQ(lines.takeFirst(), "[T] ------------------------");
    }
    takePortBlock(lines);
    for (std::size_t i = 1; i < apis.size(); ++i) {
        if (apis[i] == RtMidi::RTMIDI_DUMMY)
            continue;
        SCOPED_TRACE(RtMidi::getApiName(apis[i]));
        ASSERT_GE(lines.size(), 3) << result.out.constData();
        EXPECT_EQ(lines.takeFirst(), "[T] ------------------------");
        EXPECT_EQ(lines.takeFirst(),
                  QString("[T] MIDI back end '%1':").arg(QString::fromStdString(RtMidi::getApiName(apis[i]))));
        takePortBlock(lines);
    }
    EXPECT_TRUE(lines.isEmpty()) << result.out.constData();
}

// In-process: what a run after the command line gets to see.
class HomeDirectoryArgument : public testing::Test
{
protected:
    int handle(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "tambrix-server");
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        const int status = handleCommandLine(int(arguments.size()), argv.data());
        banner = QString::fromStdString(testing::internal::GetCapturedStdout());
        return status;
    }

    QString banner;
};

TEST_F(HomeDirectoryArgument, GetsOneNativeSeparatorAtItsEnd)
{
    const QString sep = QDir::separator();
    struct Case
    {
        std::string argument;
        QString home;
    };
    const Case cases[] = {
        {"/srv/music", "/srv/music" + sep},
        {"/srv/music" + sep.toStdString(), "/srv/music" + sep},
        {"/srv/music//", "/srv/music//"},
        {"music", "music" + sep},
        {"--", "--" + sep},
        // Only the native separator counts.
        {sep == "/" ? "C:\\music\\" : "/srv/music/", sep == "/" ? "C:\\music\\/" : "/srv/music/\\"},
        // The argument is UTF-8.
        {"/srv/M\xC3\xBCsik", "/srv/M" + QString(QChar(0xFC)) + "sik" + sep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(handle({c.argument, "-v"}), startServer);
        EXPECT_EQ(homeDirectory(), c.home);
        EXPECT_TRUE(
            unstamped(banner).startsWith("[T] Tambrix server is running!\n[T] Version: 1.5fix\n[T] OS version: "))
            << banner.toStdString();
    }
}

// A restart parses the same command line again and must start the server
// again, with the same home directory.
TEST_F(HomeDirectoryArgument, RestartParsesTheSameCommandLineAgain)
{
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(handle({"/srv/music", "-v", "-h"}), startServer);
        EXPECT_EQ(homeDirectory(), "/srv/music" + QString(QDir::separator()));
    }
    // A missing home directory replaces the one of an earlier run.
    EXPECT_EQ(handle({""}), 1);
    EXPECT_EQ(homeDirectory(), QString());
}

} // namespace
