#include "MidiOutput.h"

#include "JackMidiCapture.h"
#include "JackServer.h"
#include "LoggedDuring.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

QByteArray toByteArray(const Bytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()));
}

// Console lines, each with its time stamp checked and taken off.
QStringList stampedLines(const QString& output)
{
    QStringList lines = output.split('\n');
    EXPECT_EQ(lines.takeLast(), QString()) << "output does not end with a line feed";
    static const QRegularExpression stamp("^\\[\\d\\d:\\d\\d:\\d\\d\\] ");
    for (QString& line : lines) {
        EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
        line.remove(stamp);
    }
    return lines;
}

template<typename Action> QStringList loggedLines(Action action)
{
    return stampedLines(QString::fromStdString(loggedDuring(action)));
}

std::string describe(const std::vector<JackMidiCapture::Message>& messages)
{
    std::string text;
    for (const JackMidiCapture::Message& message : messages) {
        text += "[port " + std::to_string(message.port) + ":";
        for (unsigned char byte : message.bytes)
            text += " " + QString::number(byte, 16).toStdString();
        text += "] ";
    }
    return text;
}

TEST(MidiBuild, ReportsTheLibraryItWasBuiltWith)
{
    EXPECT_EQ(midiLibraryVersion(), QStringLiteral(RTMIDI_VERSION));

    // The default back end is the one RtMidi tries first.
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    ASSERT_FALSE(apis.empty());
    EXPECT_EQ(midiBackendName().toStdString(), RtMidi::getApiName(apis.front()));
}

TEST(MidiBuild, MapsBackendNamesToApis)
{
    struct Case
    {
        const char* name;
        RtMidi::Api api;
    };
    const Case cases[] = {
        {"alsa", RtMidi::LINUX_ALSA},
        {"jack", RtMidi::UNIX_JACK},
        {"", RtMidi::UNSPECIFIED},
        {"nonsense", RtMidi::UNSPECIFIED},
        // Known to RtMidi but not built into this Linux library.
        {"winmm", RtMidi::UNSPECIFIED},
        {"core", RtMidi::UNSPECIFIED},
    };
    for (const Case& c : cases)
        EXPECT_EQ(midiApiFromName(c.name), c.api) << c.name;
}

TEST(MidiBuild, DeleteWithoutCreateDoesNothing)
{
    ASSERT_EQ(midiOut, nullptr);
    midiOutDelete();
    EXPECT_EQ(midiOut, nullptr);
}

// The client and port names the server gives its output.
const std::string outputPort = "tambrix:RtMidi Output";

// MIDI through RtMidi's JACK back end into a private JACK server, where a
// capture client of the test stands in for the synthesizer.
class MidiOutputTest : public testing::Test
{
protected:
    // A long period: with short ones a busy machine makes the dummy driver
    // overrun, and JACK drops the MIDI of a cycle whose clients did not finish.
    static void SetUpTestSuite() { server = std::make_unique<JackServer>(1024); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override { ASSERT_TRUE(server->running()) << "jackd did not start"; }
    void TearDown() override { midiOutDelete(); }

    // Opens port `port` of a fresh output on capture port `port`.
    void openOn(JackMidiCapture& capture, unsigned int port)
    {
        ASSERT_TRUE(capture.running());
        midiOutCreate(RtMidi::UNIX_JACK);
        ASSERT_NE(midiOut, nullptr);
        midiOutOpen(port);
        ASSERT_TRUE(midiOut->isPortOpen());
        ASSERT_TRUE(capture.waitForConnection(int(port), outputPort));
        EXPECT_EQ(capture.connections(int(port)), std::vector<std::string>{outputPort});
    }

    static std::unique_ptr<JackServer> server;
};

std::unique_ptr<JackServer> MidiOutputTest::server;

// A message that is sent after the one under test: once it has arrived,
// everything sent before it has too, so "nothing else arrived" means nothing
// else was sent.
const Bytes marker = {0xB0, 0x7B, 0x00};

TEST_F(MidiOutputTest, ListsTheInputPortsOfOtherClients)
{
    struct Case
    {
        int ports;
        QStringList header;
    };
    const Case cases[] = {
        {0, {"There are no MIDI output ports available! Saaad D:"}},
        {1, {"There is 1 MIDI output port available."}},
        {3, {"There are 3 MIDI output ports available."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ports);
        JackMidiCapture capture("synth", c.ports);
        ASSERT_TRUE(capture.running());
        midiOutCreate(RtMidi::UNIX_JACK);

        QStringList expected = c.header;
        const std::vector<std::string> names = capture.portNames();
        for (std::size_t i = 0; i < names.size(); ++i)
            expected << QString("Output Port #%1: %2").arg(i).arg(QString::fromStdString(names[i]));
        EXPECT_EQ(loggedLines([] { midiListPorts(); }), expected);
        midiOutDelete();
    }
}

TEST_F(MidiOutputTest, SendsEachMessageAsOneEventOrNotAtAll)
{
    Bytes longSysex(200, 0x11);
    longSysex.front() = 0xF0;
    longSysex.back() = 0xF7;
    struct Case
    {
        const char* name;
        Bytes message;
        bool sent;
        const char* warning; // on stderr, empty for none
    };
    const Case cases[] = {
        {"note on", {0x90, 0x3C, 0x7F}, true, ""},
        {"one byte", {0xF8}, true, ""},
        {"two bytes", {0xC0, 0x05}, true, ""},
        {"sysex", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, true, ""},
        {"long sysex", longSysex, true, ""},
        {"four bytes, not sysex",
         {0x90, 0x3C, 0x7F, 0x40},
         false,
         "message size is greater than 3 bytes (and not sysex)!"},
        {"empty", {}, false, "message argument is empty!"},
    };

    // Port 1 of two, so that a message going to the wrong port shows.
    JackMidiCapture capture("synth", 2);
    openOn(capture, 1);
    std::vector<JackMidiCapture::Message> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        midiSend(toByteArray(c.message));
        const std::string errors = testing::internal::GetCapturedStderr();
        if (*c.warning)
            EXPECT_NE(errors.find(c.warning), std::string::npos) << errors;
        else
            EXPECT_EQ(errors, "");

        midiSend(toByteArray(marker));
        if (c.sent)
            expected.push_back({1, c.message});
        expected.push_back({1, marker});
        ASSERT_TRUE(capture.waitForMessages(expected.size())) << describe(capture.messages());
        const std::vector<JackMidiCapture::Message> arrived = capture.messages();
        ASSERT_EQ(arrived.size(), expected.size());
        for (std::size_t i = 0; i < arrived.size(); ++i) {
            EXPECT_EQ(arrived[i].port, expected[i].port) << i;
            EXPECT_EQ(arrived[i].bytes, expected[i].bytes) << i;
        }
    }
    EXPECT_EQ(capture.dropped(), 0u);
}

TEST_F(MidiOutputTest, SendsNothingWhileNoPortIsOpen)
{
    JackMidiCapture capture("synth", 1);
    ASSERT_TRUE(capture.running());
    const QByteArray noteOn = toByteArray({0x90, 0x3C, 0x7F});

    testing::internal::CaptureStderr();
    midiSend(noteOn); // no output object at all
    midiOutCreate(RtMidi::UNIX_JACK);
    midiSend(noteOn); // an output, but no port
    midiSend(QByteArray());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // The back end must not have kept them for the port opened later.
    midiOutOpen(0);
    ASSERT_TRUE(capture.waitForConnection(0, outputPort));
    midiSend(toByteArray(marker));
    ASSERT_TRUE(capture.waitForMessages(1)) << describe(capture.messages());
    const std::vector<JackMidiCapture::Message> arrived = capture.messages();
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].bytes, marker);
}

// In a process of its own, since a MIDI error ends the process.
TEST_F(MidiOutputTest, OpeningAPortThatDoesNotExistEndsTheServer)
{
    struct Case
    {
        const char* port;
        int exitCode;
        QStringList lines;
    };
    const Case cases[] = {
        {"1", 0, {"opened"}},
        {"2",
         1,
         {"Rtmidi error: RtMidiOut::openPort: the 'portNumber' argument (2) is invalid.",
          "Tambrix has been terminated..."}},
        {"5",
         1,
         {"Rtmidi error: RtMidiOut::openPort: the 'portNumber' argument (5) is invalid.",
          "Tambrix has been terminated..."}},
    };
    JackMidiCapture capture("synth", 2);
    ASSERT_TRUE(capture.running());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        QProcess probe;
        // The environment now names this test's JACK server.
        probe.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        probe.start(QStringLiteral(MIDI_OPEN_PROBE), {"jack", c.port});
        ASSERT_TRUE(probe.waitForFinished(20000));
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), c.exitCode);
        const QByteArray output = probe.readAllStandardOutput();
        EXPECT_EQ(stampedLines(QString::fromUtf8(output)), c.lines) << output.constData();
    }
}

// The -m option of the real server, on this test's JACK server: the JACK
// ports are listed under their back end's name whichever back end RtMidi
// takes by itself.
TEST_F(MidiOutputTest, ListOptionShowsTheJackPorts)
{
    JackMidiCapture capture("synth", 2);
    ASSERT_TRUE(capture.running());
    QProcess server;
    server.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    server.start(QStringLiteral(TAMBRIX_SERVER_PATH), {"-m"});
    ASSERT_TRUE(server.waitForFinished(20000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 1);
    const QByteArray output = server.readAllStandardOutput();
    const QStringList lines = stampedLines(QString::fromUtf8(output));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.front().startsWith("RTMidi version: " + midiLibraryVersion() + " (bundled with '"));

    // Under its own heading, or first when RtMidi took JACK by itself.
    int jack = lines.indexOf("MIDI back end 'jack':");
    if (jack < 0 && lines.front().endsWith("(bundled with 'jack')"))
        jack = 1;
    ASSERT_GE(jack, 0) << output.constData();
    const QStringList expected = {"There are 2 MIDI output ports available.", "Output Port #0: synth:in_1",
                                  "Output Port #1: synth:in_2"};
    EXPECT_EQ(lines.mid(jack + 1, 3), expected) << output.constData();
}

} // namespace
