#include "JackMidiCapture.h"
#include "JackServer.h"
#include "PadPageLine.h"
#include "ServerProcess.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QSysInfo>
#include <QThread>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace {

QByteArray mainIni(quint16 port, const QByteArray& preset, const QByteArray& extra = "")
{
    return "[Preset]\npreset=" + preset + "\n[Server]\nport=" + QByteArray::number(port) +
           "\n[System]\noutput=nosound\ndeveloper=true\nmidiapi=jack\n" + extra;
}

// A sound preset of columns x 1 whose button 1 is a toggle playing tone.wav.
void writeTogglePreset(const TestHome& home, const QString& name, int columns)
{
    home.writeSample(name + "/tone.wav");
    home.write(name + "/preset.ini", "[Global]\ncolumns=" + QByteArray::number(columns) +
                                         "\nrows=1\n[button1x1]\naction=play\ndata=!tone.wav\nstoppolicy=2\n");
}

class PresetSwitch : public testing::Test
{
protected:
    void start()
    {
        server = std::make_unique<ServerProcess>(home.path());
        ASSERT_FALSE(server->waitForLineStartingWith("Listening on port ").isNull()) << server->rawOutput().constData();
    }

    // The line shows data as written, so the preset shows in the pre-loading
    // lines only.
    static QString playLine()
    {
        return "sbuttons.play: action=play button=1x1 data=!tone.wav volume=1 panning=0 backwards=false "
               "channelmode=free";
    }

    QString hello() const
    {
        return "Client from ::ffff:127.0.0.1:" + QString::number(controller.port()) + " said 'hello'!";
    }

    bool waitForStoredPreset(const QString& name) const
    {
        const auto until = ServerProcess::Clock::now() + ServerProcess::deadline;
        while (home.storedPreset() != name && ServerProcess::Clock::now() < until)
            QThread::msleep(50);
        return home.storedPreset() == name;
    }

    TestHome home;
    quint16 port = freeUdpPort();
    Controller controller;
    std::unique_ptr<ServerProcess> server;
};

TEST_F(PresetSwitch, RestartsIntoTheNewPresetOnTheNewPort)
{
    writeTogglePreset(home, "p1", 2);
    writeTogglePreset(home, "p2", 3);
    home.write("tambrix.ini", mainIni(port, "p1"));
    start();

    controller.send(port, datagram({1, 1, 0}));
    ASSERT_EQ(server->nextLine(), playLine());

    // Another program moves the server to a new port while it runs; the
    // preset change writes the file and so takes that change in.
    const quint16 newPort = freeUdpPort();
    home.write("tambrix.ini", mainIni(newPort, "p1"));
    controller.send(port, presetChange("p2"));

    const QStringList expected{"Recieved preset change request: p2",
                               "Restarting...",
                               "Tambrix server is running!",
                               "Version: 1.5fix",
                               "OS version: " + QSysInfo::prettyProductName(),
                               "Loading preset 'p2'",
                               "usemidi=false",
                               "!homeDirectory=" + home.path(),
                               "------------------------",
                               "columns=3",
                               "rows=1",
                               "Library version: 0x00044464 =  FMOD version: 0x00044464 - OK!",
                               "output=nosound",
                               "bufferlength=16",
                               "numbuffers=128",
                               "volume=1",
                               "Pre-loading sound: button=1x1 data=" + home.path() + "p2/tone.wav note=C-5",
                               padPageLine(QString::number(newPort), QString::number(newPort + 1)),
                               "Listening on port " + QString::number(newPort)};
    QStringList restart;
    for (int i = 0; i < expected.size(); ++i)
        restart << server->nextLine();
    restart = withPadPageAddressHidden(restart);
    EXPECT_EQ(restart, expected) << server->rawOutput().constData();
    EXPECT_EQ(home.storedPreset(), "p2");

    // A new button object: the toggle that was on starts off again, so the
    // press plays instead of stopping silently.
    controller.send(newPort, datagram({1, 1, 0}));
    EXPECT_EQ(server->nextLine(), playLine()) << server->rest().toStdString();
}

TEST_F(PresetSwitch, DatagramsAlreadyWaitingAreHandledBeforeTheRestart)
{
    writeTogglePreset(home, "p1", 2);
    // Button 1 of p2 does nothing, so its play line can only come from p1.
    home.write("p2/preset.ini", "[Global]\ncolumns=2\nrows=1\n");
    home.write("tambrix.ini", mainIni(port, "p1"));
    start();

    // Held still, the server finds all three datagrams queued at once.
    ASSERT_EQ(kill(static_cast<pid_t>(server->pid()), SIGSTOP), 0);
    controller.send(port, presetChange("p2"));
    controller.send(port, datagram({3}));
    controller.send(port, datagram({1, 1, 0}));
    QThread::msleep(200);
    ASSERT_EQ(kill(static_cast<pid_t>(server->pid()), SIGCONT), 0);

    const QStringList expected{"Recieved preset change request: p2", "Restarting...", hello(), playLine(),
                               "Tambrix server is running!"};
    QStringList got;
    for (int i = 0; i < expected.size(); ++i)
        got << server->nextLine();
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(server->waitForLine("Loading preset 'p2'"));
}

TEST_F(PresetSwitch, WithPresetSyncOffTheNameWaitsForTheNextStart)
{
    writeTogglePreset(home, "p1", 2);
    writeTogglePreset(home, "p2", 2);
    home.write("tambrix.ini", mainIni(port, "p1", "[Server]\npresetsync=false\n"));
    start();

    controller.send(port, presetChange("p2"));
    EXPECT_EQ(server->nextLine(), "Recieved preset change request: p2");
    controller.send(port, datagram({3}));
    EXPECT_EQ(server->nextLine(), hello()) << "no restart expected";
    EXPECT_TRUE(waitForStoredPreset("p2"));

    server.reset();
    server = std::make_unique<ServerProcess>(home.path());
    EXPECT_TRUE(server->waitForLine("Loading preset 'p2'")) << server->rawOutput().constData();
}

TEST_F(PresetSwitch, PresetSyncTurnedOffOnDiskMeanwhileStopsTheRestart)
{
    writeTogglePreset(home, "p1", 2);
    writeTogglePreset(home, "p2", 2);
    home.write("tambrix.ini", mainIni(port, "p1"));
    start();

    // Another program turns presetsync off while the server holds it as on.
    home.write("tambrix.ini", mainIni(port, "p1", "[Server]\npresetsync=false\n"));
    controller.send(port, presetChange("p2"));
    EXPECT_EQ(server->nextLine(), "Recieved preset change request: p2");
    controller.send(port, datagram({3}));
    EXPECT_EQ(server->nextLine(), hello()) << "no restart expected";
    EXPECT_EQ(home.storedPreset(), "p2");
}

struct ContainmentCase
{
    const char* what;
    QByteArray name;
    bool accepted;
};

void PrintTo(const ContainmentCase& c, std::ostream* out)
{
    *out << c.what;
}

class PresetContainment
    : public PresetSwitch
    , public testing::WithParamInterface<ContainmentCase>
{ };

TEST_P(PresetContainment, AcceptsOnlyNamesThatStayInsideHome)
{
    const ContainmentCase& c = GetParam();
    const QByteArray name = c.name == "%SIBLING%" ? "../" + QDir(home.path()).dirName().toLatin1() + "x" : c.name;
    writeTogglePreset(home, "p1", 2);
    writeTogglePreset(home, "drums", 2);
    home.write("sets/readme.txt", "a folder to climb through\n");
    home.write("tambrix.ini", mainIni(port, "p1"));
    start();

    controller.send(port, presetChange(name));
    EXPECT_EQ(server->nextLine(), "Recieved preset change request: " + QString::fromLatin1(name));
    if (c.accepted) {
        EXPECT_EQ(server->nextLine(), "Restarting...");
        EXPECT_TRUE(server->waitForLine("Loading preset '" + QString::fromLatin1(name) + "'"))
            << server->rawOutput().constData();
        EXPECT_FALSE(server->waitForLineStartingWith("Listening on port ").isNull());
        EXPECT_EQ(home.storedPreset(), QString::fromLatin1(name));
    } else {
        controller.send(port, datagram({3}));
        EXPECT_EQ(server->nextLine(), hello()) << server->rest().toStdString();
        EXPECT_EQ(home.storedPreset(), "p1");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PresetContainment,
                         testing::Values(ContainmentCase{"climbsOut", "../other", false},
                                         ContainmentCase{"climbsOutThroughASubfolder", "sets/../../other", false},
                                         ContainmentCase{"parentOfHome", "..", false},
                                         // A folder beside home whose name starts with home's own name.
                                         ContainmentCase{"siblingWithHomeAsPrefix", "%SIBLING%", false},
                                         ContainmentCase{"climbsAndComesBack", "sets/../drums", true},
                                         ContainmentCase{"plainName", "drums", true}),
                         [](const testing::TestParamInfo<ContainmentCase>& info) {
                             return std::string(info.param.what);
                         });

TEST_F(PresetSwitch, SwitchesFromSoundToMidiAndBack)
{
    JackServer jack(1024); // a long period leaves slack on a busy machine
    ASSERT_TRUE(jack.running());
    JackMidiCapture capture("capture", 1);
    ASSERT_TRUE(capture.running());
    writeTogglePreset(home, "p1", 2);
    home.write("m/preset.ini", "[Global]\nusemidi=true\ncolumns=2\nrows=1\n[button1x1]\nmidiplay=\"0x90,60,127\"\n");
    home.write("tambrix.ini", mainIni(port, "p1"));
    start();

    controller.send(port, presetChange("m"));
    ASSERT_TRUE(server->waitForLine("Loading preset 'm'")) << server->rawOutput().constData();
    EXPECT_EQ(server->nextLine(), "usemidi=true");
    QStringList midiRun;
    for (QString line = server->nextLine(); !line.isNull() && !line.startsWith("Listening on port ");
         line = server->nextLine())
        midiRun << line;
    EXPECT_TRUE(midiRun.contains("There is 1 MIDI output port available."));
    EXPECT_TRUE(midiRun.contains("Output Port #0: capture:in_1")) << midiRun.join('\n').toStdString();
    EXPECT_TRUE(midiRun.contains("Openning MIDI port: midiport=0"));
    EXPECT_TRUE(midiRun.filter("RTMidi version: ").size() == 1);
    EXPECT_TRUE(midiRun.filter("output=").isEmpty()) << "no sound system in MIDI mode";
    EXPECT_TRUE(midiRun.filter("Library version: ").isEmpty());

    controller.send(port, datagram({1, 1, 0}));
    EXPECT_EQ(server->nextLine(), "buttons.midi.play: midiplay=0x90,60,127");
    ASSERT_TRUE(capture.waitForMessages(1));
    EXPECT_EQ(capture.messages().front().bytes, (std::vector<unsigned char>{0x90, 60, 127}));

    controller.send(port, presetChange("p1"));
    ASSERT_TRUE(server->waitForLine("Loading preset 'p1'")) << server->rawOutput().constData();
    EXPECT_EQ(server->nextLine(), "usemidi=false");
    EXPECT_TRUE(server->waitForLine("output=nosound"));
    EXPECT_FALSE(server->waitForLineStartingWith("Listening on port ").isNull());
    controller.send(port, datagram({1, 1, 0}));
    EXPECT_EQ(server->nextLine(), playLine());
}

// A name without a preset.ini behind it is refused at once: stored, it would
// make every later start fail too. The server plays on and tambrix.ini is not
// touched.
TEST_F(PresetSwitch, APresetThatDoesNotExistIsRefusedAndTheServerPlaysOn)
{
    writeTogglePreset(home, "p1", 2);
    home.write("nothere/readme.txt", "no preset here\n");
    home.write("tambrix.ini", mainIni(port, "p1"));
    start();
    const QByteArray iniBefore = home.read("tambrix.ini");

    // A folder without preset.ini, no folder at all, and the empty name (which
    // would read preset.ini of the home directory itself).
    for (const QByteArray& name : {QByteArray("nothere"), QByteArray("nosuch"), QByteArray()}) {
        SCOPED_TRACE(name.constData());
        controller.send(port, presetChange(name));
        EXPECT_EQ(server->nextLine(), "Recieved preset change request: " + QString::fromLatin1(name));
        EXPECT_EQ(server->nextLine(),
                  "Preset change refused: that preset does not exist (no preset.ini in its folder)");
        controller.send(port, datagram({3}));
        EXPECT_EQ(server->nextLine(), hello()) << server->rest().toStdString();
    }
    controller.send(port, datagram({1, 1, 0}));
    EXPECT_EQ(server->nextLine(), playLine()) << server->rest().toStdString();
    EXPECT_EQ(home.read("tambrix.ini"), iniBefore);
}

// The preset was there when it was asked for, but cannot start: here its
// preset.ini is a directory (root reads every file, so that is how a test
// makes one unreadable). The server says why, puts the preset that played
// back into tambrix.ini and starts it again.
TEST_F(PresetSwitch, APresetThatCannotStartGoesBackToThePresetBefore)
{
    writeTogglePreset(home, "p1", 2);
    ASSERT_TRUE(QDir().mkpath(home.path() + "broken/preset.ini"));
    home.write("tambrix.ini", mainIni(port, "p1"));
    start();

    controller.send(port, presetChange("broken"));
    EXPECT_EQ(server->nextLine(), "Recieved preset change request: broken");
    EXPECT_EQ(server->nextLine(), "Restarting...");
    EXPECT_TRUE(server->waitForLine("Error: Preset ini file '" + home.path() +
                                    "broken/preset.ini' cannot be read: it is a directory!"))
        << server->rawOutput().constData();
    EXPECT_EQ(server->nextLine(), "Preset 'broken' cannot start; going back to preset 'p1', which played before");
    EXPECT_EQ(server->nextLine(), "Tambrix server is running!");
    EXPECT_TRUE(server->waitForLine("Loading preset 'p1'"));
    EXPECT_EQ(server->waitForLineStartingWith("Listening on port "), "Listening on port " + QString::number(port));
    EXPECT_EQ(home.storedPreset(), "p1");

    controller.send(port, datagram({1, 1, 0}));
    EXPECT_EQ(server->nextLine(), playLine()) << server->rest().toStdString();
}

// A MIDI preset whose port cannot be opened (no JACK server runs under the
// name given) used to end the server through the MIDI error; after a switch
// it goes back instead. Started by hand on it, the server still ends (see
// StartupMidi.NoPortToOpenEndsTheServer).
TEST_F(PresetSwitch, APresetWhosePortCannotOpenGoesBackToThePresetBefore)
{
    writeTogglePreset(home, "p1", 2);
    home.write("m/preset.ini", "[Global]\nusemidi=true\n");
    home.write("tambrix.ini", mainIni(port, "p1"));
    server = std::make_unique<ServerProcess>(
        home.path(),
        QStringList{"JACK_DEFAULT_SERVER=tambrix-none-" + QString::number(port), "JACK_NO_START_SERVER=1"});
    ASSERT_FALSE(server->waitForLineStartingWith("Listening on port ").isNull()) << server->rawOutput().constData();

    controller.send(port, presetChange("m"));
    EXPECT_TRUE(server->waitForLine("Loading preset 'm'"));
    EXPECT_FALSE(server->waitForLineStartingWith("Rtmidi error: ").isNull()) << server->rawOutput().constData();
    EXPECT_EQ(server->nextLine(), "Preset 'm' cannot start; going back to preset 'p1', which played before");
    EXPECT_TRUE(server->waitForLine("Loading preset 'p1'"));
    EXPECT_FALSE(server->waitForLineStartingWith("Listening on port ").isNull());
    EXPECT_EQ(home.storedPreset(), "p1");
    EXPECT_TRUE(server->lines().filter("Tambrix has been terminated").isEmpty());

    controller.send(port, datagram({1, 1, 0}));
    EXPECT_EQ(server->nextLine(), playLine()) << server->rest().toStdString();
}

// The new run reads a port that another program holds: said, and the end.
TEST_F(PresetSwitch, APortHeldAfterARestartIsReportedAndEndsTheServer)
{
    writeTogglePreset(home, "p1", 2);
    writeTogglePreset(home, "p2", 2);
    home.write("tambrix.ini", mainIni(port, "p1"));
    start();

    const quint16 newPort = freeUdpPort();
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::Any, newPort));
    home.write("tambrix.ini", mainIni(newPort, "p1"));
    controller.send(port, presetChange("p2"));
    EXPECT_TRUE(server->waitForLine("Loading preset 'p2'"));
    EXPECT_EQ(server->waitForLineStartingWith("Error: cannot listen on port "),
              "Error: cannot listen on port " + QString::number(newPort) + ": The bound address is already in use");
    EXPECT_EQ(server->waitForExit(), 1);
}

// QSettings writes the file anew from what it reads there: with tambrix.ini
// gone (its home removed, say) or emptied, a switch would write a stub that
// holds [Preset] alone. Such a write is refused and said; nothing is written
// and the server plays on.
TEST_F(PresetSwitch, AWriteOverAVanishedOrEmptiedTambrixIniIsRefused)
{
    struct Case
    {
        const char* what;
        bool remove; // else truncate
        QString reason;
    };
    for (const Case& c :
         {Case{"removed", true, "cannot be read: it does not exist"}, Case{"emptied", false, "is empty"}}) {
        SCOPED_TRACE(c.what);
        TestHome caseHome;
        writeTogglePreset(caseHome, "p1", 2);
        writeTogglePreset(caseHome, "p2", 2);
        caseHome.write("tambrix.ini", mainIni(port, "p1"));
        server = std::make_unique<ServerProcess>(caseHome.path());
        ASSERT_FALSE(server->waitForLineStartingWith("Listening on port ").isNull()) << server->rawOutput().constData();

        if (c.remove)
            ASSERT_TRUE(QFile::remove(caseHome.path() + "tambrix.ini"));
        else
            caseHome.write("tambrix.ini", "");
        controller.send(port, presetChange("p2"));
        EXPECT_EQ(server->nextLine(), "Recieved preset change request: p2");
        EXPECT_EQ(server->nextLine(),
                  "Error: the preset change was not stored: '" + caseHome.path() + "tambrix.ini' " + c.reason);
        controller.send(port, datagram({3}));
        EXPECT_EQ(server->nextLine(), hello()) << server->rest().toStdString();
        EXPECT_EQ(QFile::exists(caseHome.path() + "tambrix.ini"), !c.remove);
        EXPECT_EQ(caseHome.read("tambrix.ini"), QByteArray());
        server.reset();
    }
}

// A write that fails part way (here a file size limit stands in for a full
// disk: root writes past permissions and read-only flags) is said, the file
// keeps what it held, and no restart follows. The limit lets a file as large
// as tambrix.ini is now through, so only the rewritten one, longer by the new
// name, is cut short: QSettings itself does not notice that.
TEST_F(PresetSwitch, AWriteCutShortIsSaidAndTheFileKeepsWhatItHeld)
{
    const QByteArray longName = "a-preset-with-a-rather-long-name";
    writeTogglePreset(home, "p1", 2);
    writeTogglePreset(home, longName, 2);
    // Larger than the lock file, which must still fit under the limit.
    home.write("tambrix.ini", mainIni(port, "p1", "[Notes]\ntext=" + QByteArray(1000, 'x') + "\n"));
    const QByteArray iniBefore = home.read("tambrix.ini");
    // With SIGXFSZ ignored a write past the limit fails with EFBIG instead of
    // ending the process; the server inherits that.
    struct sigaction ignore = {};
    struct sigaction previous = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
    start();
    sigaction(SIGXFSZ, &previous, nullptr);
    const rlimit limit{static_cast<rlim_t>(iniBefore.size()), static_cast<rlim_t>(iniBefore.size())};
    ASSERT_EQ(prlimit(static_cast<pid_t>(server->pid()), RLIMIT_FSIZE, &limit, nullptr), 0);

    controller.send(port, presetChange(longName));
    EXPECT_EQ(server->nextLine(), "Recieved preset change request: " + QString(longName));
    EXPECT_EQ(server->nextLine(), "Error: the preset change was not stored: '" + home.path() +
                                      "tambrix.ini' could not be written (no space left, a read-only disk, or no "
                                      "permission)");
    controller.send(port, datagram({1, 1, 0}));
    EXPECT_EQ(server->nextLine(), playLine()) << server->rest().toStdString();
    EXPECT_EQ(home.read("tambrix.ini"), iniBefore);
    EXPECT_EQ(QDir(home.path()).entryList({"tambrix.ini.*"}, QDir::Files | QDir::Hidden), QStringList());
}

// A writer killed between creating tambrix.ini.lock and writing its name into
// it leaves an empty lock, which QSettings would wait on for about half a
// minute, and perhaps its temporary file. Left before the server starts or
// while it runs, both are cleared at once: the switch is not held up.
TEST_F(PresetSwitch, ALockLeftByAnInterruptedWriteIsTakenOverAtOnce)
{
    for (const bool beforeStart : {true, false}) {
        SCOPED_TRACE(beforeStart ? "left before the start" : "left while the server runs");
        TestHome caseHome;
        writeTogglePreset(caseHome, "p1", 2);
        writeTogglePreset(caseHome, "p2", 2);
        caseHome.write("tambrix.ini", mainIni(port, "p1"));
        const auto leaveLitter = [&] {
            caseHome.write("tambrix.ini.lock", "");
            caseHome.write("tambrix.ini.aBcDeF", "[Preset]\npre");
        };
        if (beforeStart)
            leaveLitter();
        server = std::make_unique<ServerProcess>(caseHome.path());
        ASSERT_FALSE(server->waitForLineStartingWith("Listening on port ").isNull()) << server->rawOutput().constData();
        if (!beforeStart)
            leaveLitter();

        const auto sent = ServerProcess::Clock::now();
        controller.send(port, presetChange("p2"));
        ASSERT_TRUE(server->waitForLine("Restarting...", std::chrono::seconds(10))) << server->rawOutput().constData();
        EXPECT_LT(ServerProcess::Clock::now() - sent, std::chrono::seconds(5));
        EXPECT_TRUE(server->lines().contains("Removed the stale lock file '" + caseHome.path() +
                                             "tambrix.ini.lock' of an interrupted settings write"));
        EXPECT_TRUE(server->lines().contains("Removed '" + caseHome.path() +
                                             "tambrix.ini.aBcDeF', left by an interrupted settings write"));
        EXPECT_TRUE(server->waitForLine("Loading preset 'p2'"));
        EXPECT_EQ(QDir(caseHome.path()).entryList({"tambrix.ini.*"}, QDir::Files | QDir::Hidden), QStringList());
        server.reset();
    }
}

} // namespace
