#include "JackMidiCapture.h"
#include "JackServer.h"
#include "MidiOutput.h"
#include "PadPageLine.h"
#include "ServerProcess.h"
#include "TestHome.h"

#include <QSysInfo>
#include <QThread>

#include <jack/jack.h>

#include <QDir>
#include <QHostAddress>
#include <QUdpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

QStringList banner()
{
    return {"Tambrix server is running!", "Version: 1.5fix", "OS version: " + QSysInfo::prettyProductName()};
}

const QString versionOk = "Library version: 0x00044464 =  FMOD version: 0x00044464 - OK!";
const QString deprecation = "WARNING: the use of usemidi in System block is deprecated and won't work! "
                            "This value should be moved to Global block of your preset.";

// %HOME% stands for the home directory with its separator, %PORT% for a free port.
QString expand(QString text, const TestHome& home, quint16 port)
{
    return text.replace("%HOME%", home.path())
        .replace("%PORT1%", QString::number(port + 1))
        .replace("%PORT%", QString::number(port));
}

// Reads the start-up until the server listens or ends, and returns the lines.
QStringList startUp(ServerProcess& server, int& status)
{
    status = -2; // still running
    if (server.waitForLineStartingWith("Listening on port ").isNull())
        status = server.waitForExit();
    return withPadPageAddressHidden(server.lines());
}

struct StartCase
{
    const char* what;
    const char* mainIni; // null: no tambrix.ini at all
    const char* presetFile;
    const char* presetIni; // null: no preset file
    QStringList linesAfterBanner;
    int status; // -2: still running and listening
    QStringList environment = {};
};

void PrintTo(const StartCase& c, std::ostream* out)
{
    *out << c.what;
}

class Startup : public testing::TestWithParam<StartCase>
{ };

TEST_P(Startup, WritesEveryStartLineInOrder)
{
    const StartCase& c = GetParam();
    TestHome home;
    const quint16 port = freeUdpPort();
    if (c.mainIni)
        home.write("tambrix.ini", expand(c.mainIni, home, port).toUtf8());
    if (c.presetIni)
        home.write(c.presetFile, c.presetIni);

    ServerProcess server(home.path(), c.environment);
    int status;
    const QStringList lines = startUp(server, status);

    QStringList expected = banner();
    for (const QString& line : c.linesAfterBanner)
        expected << expand(line, home, port);
    EXPECT_EQ(lines, expected) << server.rawOutput().constData();
    EXPECT_EQ(status, c.status);
}

QStringList soundStart(const QString& preset, int columns, int rows, const QString& output = "nosound",
                       const QString& port = "%PORT%", const QStringList& warning = {},
                       const QString& padPage = padPageLine("%PORT%", "%PORT1%"))
{
    return QStringList{"Loading preset '" + preset + "'",
                       "usemidi=false",
                       "!homeDirectory=%HOME%",
                       "------------------------",
                       "columns=" + QString::number(columns),
                       "rows=" + QString::number(rows)} +
           warning + QStringList{versionOk, "output=" + output,         "bufferlength=16", "numbuffers=128", "volume=1",
                                 padPage,   "Listening on port " + port};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Startup,
    testing::Values(
        StartCase{"soundMode", "[Preset]\npreset=p1\n[Server]\nport=%PORT%\n[System]\noutput=nosound\n",
                  "p1/preset.ini", "[Global]\ncolumns=4\nrows=3\n", soundStart("p1", 4, 3), -2},
        StartCase{"noPresetKeyReadsPresetIniOfHome", "[Server]\nport=%PORT%\n[System]\noutput=nosound\n", "preset.ini",
                  "", soundStart("", 5, 7), -2},
        StartCase{"bufferSettingsAsRead",
                  "[Preset]\npreset=p\n[Server]\nport=%PORT%\n[System]\noutput=nosound\nbufferlength=256\n"
                  "numbuffers=4\n",
                  "p/preset.ini", "",
                  QStringList{"Loading preset 'p'", "usemidi=false", "!homeDirectory=%HOME%",
                              "------------------------", "columns=5", "rows=7", versionOk, "output=nosound",
                              "bufferlength=256", "numbuffers=4", "volume=1", padPageLine("%PORT%", "%PORT1%"),
                              "Listening on port %PORT%"},
                  -2},
        // Names are case-sensitive: DSound selects autodetection, which may
        // pick SDL, so SDL gets its dummy driver here.
        StartCase{"outputNamesAreCaseSensitive",
                  "[Preset]\npreset=p\n[Server]\nport=%PORT%\n[System]\noutput=DSound\n",
                  "p/preset.ini",
                  "",
                  [] {
                      // Said at start, right after the name, rather than silently meaning auto.
                      QStringList lines = soundStart("p", 5, 7, "DSound");
                      lines.insert(lines.indexOf("output=DSound") + 1,
                                   "Error: [System] output='DSound' is not an output name; using auto. Known: auto, "
                                   "audiotrack, opensl, alsa, oss, pulseaudio, esd, dsound, winmm, wasapi, asio, "
                                   "coreaudio, nosound, jack, pipewire, sndio, pulse, dsp, directsound, dummy");
                      return lines;
                  }(),
                  -2,
                  {"SDL_AUDIODRIVER=dummy"}},
        StartCase{"portKeepsLow16Bits", "[Preset]\npreset=p\n[Server]\nport=70000\n[System]\noutput=nosound\n",
                  "p/preset.ini", "", soundStart("p", 5, 7, "nosound", "4464", {}, padPageLine("4464", "4465")), -2},
        StartCase{"portMinusOne", "[Preset]\npreset=p\n[Server]\nport=-1\n[System]\noutput=nosound\n", "p/preset.ini",
                  "",
                  soundStart("p", 5, 7, "nosound", "65535", {},
                             "Error: the pad page cannot use webport 65535: its WebSocket needs the port above"),
                  -2},
        StartCase{"systemUsemidiIsOnlyAWarning",
                  "[Preset]\npreset=p\n[Server]\nport=%PORT%\n[System]\noutput=nosound\nusemidi=true\n", "p/preset.ini",
                  "[Global]\ncolumns=2\nrows=2\n", soundStart("p", 2, 2, "nosound", "%PORT%", {deprecation}), -2},
        StartCase{"systemUsemidiWarningIsCaseSensitiveAndIgnoresSubgroups",
                  "[Preset]\npreset=p\n[Server]\nport=%PORT%\n[System]\noutput=nosound\nUseMidi=true\n"
                  "usemidi\\on=true\n",
                  "p/preset.ini", "", soundStart("p", 5, 7), -2},
        StartCase{"mainIniMissing",
                  nullptr,
                  "p/preset.ini",
                  "",
                  {"Error: Main ini file 'tambrix.ini' is not found in '%HOME%'!"},
                  1},
        StartCase{"presetIniMissing",
                  "[Preset]\npreset=nothere\n",
                  "nothere/other.ini",
                  "",
                  {"Error: Preset ini file is not found '%HOME%nothere/'!"},
                  1}),
    [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.what); });

// A settings file that is there but cannot be read is said to be so, not
// taken for a file without keys: an unreadable tambrix.ini would be reported
// as a missing preset.ini of the empty preset name, an unreadable preset.ini
// would run as an empty grid. Root reads any file, so "unreadable" is a
// directory here; an empty tambrix.ini is what a crash during a write leaves.
TEST(StartupFiles, AnUnreadableOrEmptySettingsFileIsReportedAsWhatItIs)
{
    struct Case
    {
        const char* what;
        const char* directory; // made a directory; null: none
        QByteArray mainIni;    // written unless tambrix.ini is the directory
        QString error;
    };
    const Case cases[] = {
        {"mainIniIsADirectory", "tambrix.ini", "",
         "Error: Main ini file '%HOME%tambrix.ini' cannot be read: it is a directory!"},
        {"mainIniEmpty", nullptr, "", "Error: Main ini file '%HOME%tambrix.ini' is empty!"},
        {"presetIniIsADirectory", "p/preset.ini", "[Preset]\npreset=p\n[System]\noutput=nosound\n",
         "Error: Preset ini file '%HOME%p/preset.ini' cannot be read: it is a directory!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHome home;
        // A preset.ini in the home directory itself, which the empty preset
        // name of a file without keys would find.
        home.write("preset.ini", "");
        if (c.directory) {
            ASSERT_TRUE(QDir().mkpath(home.path() + c.directory));
        }
        if (QByteArray(c.directory) != "tambrix.ini")
            home.write("tambrix.ini", c.mainIni);

        ServerProcess server(home.path());
        int status;
        const QStringList lines = startUp(server, status);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(lines.mid(3), QStringList{expand(c.error, home, 0)}) << server.rawOutput().constData();
    }
}

// A port that does not convert reads as 0, and port 0 lets the system pick a
// free port: the line names the port really bound, and it receives.
TEST(StartupPort, PortThatIsNoNumberListensOnAPortTheSystemPicks)
{
    TestHome home;
    home.write("tambrix.ini", "[Preset]\npreset=p\n[Server]\nport=abc\n[System]\noutput=nosound\n");
    home.write("p/preset.ini", "");
    ServerProcess server(home.path());
    const QString line = server.waitForLineStartingWith("Listening on port ");
    ASSERT_FALSE(line.isNull()) << server.rawOutput().constData();
    bool isNumber = false;
    const int port = line.mid(QString("Listening on port ").size()).toInt(&isNumber);
    ASSERT_TRUE(isNumber) << line.toStdString();
    ASSERT_GT(port, 0);

    Controller controller;
    controller.send(static_cast<quint16>(port), datagram({3}));
    EXPECT_EQ(server.nextLine(),
              "Client from ::ffff:127.0.0.1:" + QString::number(controller.port()) + " said 'hello'!");
}

// The hello line names the sender as the system gave its address: an IPv4
// sender through the dual-stack socket and an IPv6 one, each with its port.
TEST(StartupPort, AHelloNamesItsSenderOverIpv4AndIpv6)
{
    TestHome home;
    const quint16 port = freeUdpPort();
    home.write("tambrix.ini",
               "[Preset]\npreset=p\n[Server]\nport=" + QByteArray::number(port) + "\n[System]\noutput=nosound\n");
    home.write("p/preset.ini", "");
    ServerProcess server(home.path());
    ASSERT_FALSE(server.waitForLineStartingWith("Listening on port ").isNull()) << server.rawOutput().constData();
    for (const char* from : {"127.0.0.1", "::1"}) {
        QUdpSocket sender;
        ASSERT_TRUE(sender.bind(QHostAddress(QString(from)), 0)) << from;
        sender.writeDatagram(datagram({3}), QHostAddress(QString(from)), port);
        const QString address = QString(from) == "::1" ? "::1" : "::ffff:127.0.0.1";
        EXPECT_EQ(server.nextLine(),
                  "Client from " + address + ":" + QString::number(sender.localPort()) + " said 'hello'!");
    }
}

// Another program holds the port: a Qt program (which binds with address
// reuse, as the server itself once did) or a plain socket. The server says so,
// with the system's reason, and ends instead of claiming to listen.
TEST(StartupPort, APortThatIsHeldIsReportedAndEndsTheServer)
{
    for (const bool qtHolder : {true, false}) {
        SCOPED_TRACE(qtHolder ? "held by a Qt program" : "held by a plain socket");
        TestHome home;
        const quint16 port = freeUdpPort();
        home.write(
            "tambrix.ini",
            expand("[Preset]\npreset=p\n[Server]\nport=%PORT%\n[System]\noutput=nosound\n", home, port).toUtf8());
        home.write("p/preset.ini", "");
        QUdpSocket qtSocket;
        int plainSocket = -1;
        if (qtHolder) {
            ASSERT_TRUE(qtSocket.bind(QHostAddress::AnyIPv4, port));
        } else {
            plainSocket = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_ANY);
            ASSERT_EQ(bind(plainSocket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        }

        ServerProcess server(home.path());
        int status;
        const QStringList lines = startUp(server, status);
        EXPECT_EQ(status, 1);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.last(),
                  "Error: cannot listen on port " + QString::number(port) + ": The bound address is already in use")
            << server.rawOutput().constData();
        EXPECT_TRUE(lines.filter("Listening on port").isEmpty());
        if (plainSocket >= 0)
            close(plainSocket);
    }
}

// MIDI mode on a private JACK server; with capture ports the server sees them
// as output ports.
QStringList midiStart(const TestHome& home, quint16 port, int capturePorts)
{
    home.write("tambrix.ini", expand("[Preset]\npreset=m\n[Server]\nport=%PORT%\n[System]\nmidiapi=jack\n"
                                     "midiport=0\noutput=nosound\n",
                                     home, port)
                                  .toUtf8());
    home.write("m/preset.ini", "[Global]\nusemidi=true\ncolumns=3\nrows=2\n");
    QStringList ports = capturePorts == 0
                            ? QStringList{"There are no MIDI output ports available! Saaad D:"}
                            : QStringList{"There is 1 MIDI output port available.", "Output Port #0: capture:in_1"};
    return banner() +
           QStringList{"Loading preset 'm'",
                       "usemidi=true",
                       "!homeDirectory=" + home.path(),
                       "------------------------",
                       "columns=3",
                       "rows=2",
                       "RTMidi version: " + midiLibraryVersion() + " (bundled with 'jack')",
                       "------------------------"} +
           ports + QStringList{"------------------------", "Openning MIDI port: midiport=0"};
}

// True once the JACK server has dropped a client whose process ended without
// closing it. Until then jackd may not stop on SIGTERM, and a server that has
// to be killed leaves its entry in JACK's machine-wide server registry behind.
bool waitUntilJackDropsClient(const char* clientName)
{
    jack_status_t status;
    jack_client_t* probe = jack_client_open("probe-dropped", JackNoStartServer, &status);
    if (!probe)
        return false;
    const auto until = ServerProcess::Clock::now() + ServerProcess::deadline;
    bool dropped = false;
    while (!dropped && ServerProcess::Clock::now() < until) {
        char* uuid = jack_get_uuid_for_client_name(probe, clientName);
        dropped = uuid == nullptr;
        jack_free(uuid);
        if (!dropped)
            QThread::msleep(50);
    }
    jack_client_close(probe);
    return dropped;
}

TEST(StartupMidi, ListsAndOpensThePortOfTheConfiguredApi)
{
    JackServer jack(1024); // a long period leaves slack on a busy machine
    ASSERT_TRUE(jack.running());
    JackMidiCapture capture("capture", 1);
    ASSERT_TRUE(capture.running());
    TestHome home;
    const quint16 port = freeUdpPort();
    const QStringList expected = midiStart(home, port, 1)
                                 << padPageLine(QString::number(port), QString::number(port + 1))
                                 << "Listening on port " + QString::number(port);

    {
        ServerProcess server(home.path());
        int status;
        EXPECT_EQ(startUp(server, status), expected) << server.rawOutput().constData();
        EXPECT_EQ(status, -2);
        // The connection is made by the server; poll in case JACK shows it late.
        const auto until = ServerProcess::Clock::now() + ServerProcess::deadline;
        while (capture.connections(0).empty() && ServerProcess::Clock::now() < until)
            QThread::msleep(20);
        EXPECT_FALSE(capture.connections(0).empty());
    }
    EXPECT_TRUE(waitUntilJackDropsClient("tambrix"));
}

TEST(StartupMidi, NoPortToOpenEndsTheServer)
{
    JackServer jack(1024); // a long period leaves slack on a busy machine
    ASSERT_TRUE(jack.running());
    TestHome home;
    const quint16 port = freeUdpPort();
    const QStringList expected = midiStart(home, port, 0);

    ServerProcess server(home.path());
    int status;
    QStringList lines = startUp(server, status);
    EXPECT_EQ(status, 1);
    ASSERT_EQ(lines.size(), expected.size() + 2) << server.rawOutput().constData();
    EXPECT_EQ(lines.mid(0, expected.size()), expected);
    EXPECT_TRUE(lines.at(expected.size()).startsWith("Rtmidi error: "));
    EXPECT_EQ(lines.last(), "Tambrix has been terminated...");
    EXPECT_TRUE(waitUntilJackDropsClient("tambrix"));
}

} // namespace
