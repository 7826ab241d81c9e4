// MIDI input end to end: a JACK MIDI client of the test plays the part of a
// pad controller, the real server listens to it over JACK and plays into
// JACK, where a capture client hears it; learn is driven over the pad page's
// real WebSocket.
#include "AudioAnalysis.h"
#include "AudioCapture.h"
#include "EventLoopWait.h"
#include "JackMidiCapture.h"
#include "JackMidiSender.h"
#include "JackServer.h"
#include "PadPageClient.h"
#include "ServerProcess.h"
#include "TestHome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QThread>

#include <csignal>
#include <cstdio>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<unsigned char>;

const QString playPrefix = QStringLiteral("sbuttons.play: action=play button=");
const QString stopPrefix = QStringLiteral("sbuttons.stop: button=");
const QString openedPrefix = QStringLiteral("MIDI input: the pads play from port #");

QString playLine(const QString& suffix)
{
    return playPrefix + suffix + " data=!tone.wav volume=1 panning=0 backwards=false channelmode=free";
}

// The pads the lines from index `from` on pressed, by group suffix.
QStringList pressesFrom(const ServerProcess& server, int from)
{
    QStringList pads;
    const QStringList& lines = server.lines();
    for (int i = from; i < lines.size(); ++i)
        if (lines.at(i).startsWith(playPrefix))
            pads << lines.at(i).mid(playPrefix.size()).section(' ', 0, 0);
    return pads;
}

// The learn request a page sends for pad N (0 cancels).
void learn(PadPageClient& page, int button)
{
    page.sendText(QString(R"({"type":"learn","button":%1})").arg(button));
}

// The MIDI note of every pad cell of a grid message, row by row; -1 for null.
std::vector<int> gridNotes(const QJsonObject& grid)
{
    std::vector<int> notes;
    for (const QJsonValue& row : grid.value("rows").toArray())
        for (const QJsonValue& pad : row.toArray())
            notes.push_back(pad.toObject().value("note").isNull() ? -1 : pad.toObject().value("note").toInt());
    return notes;
}

QJsonObject learned(int button, int note)
{
    return {{"type", "learned"}, {"button", button}, {"note", note}};
}

class MidiInputServer : public testing::Test
{
protected:
    // A long period: with short ones a busy machine makes the dummy driver
    // overrun, and JACK drops the MIDI of a cycle whose clients did not finish.
    static void SetUpTestSuite() { jack = std::make_unique<JackServer>(512); }
    static void TearDownTestSuite() { jack.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(jack->running()) << "jackd did not start";
        ASSERT_TRUE(sender.running());
        port = freeUdpPort();
        ASSERT_TRUE(home.makeSample("p/tone.wav", 2.0));
    }

    // Starts the server on the preset with tambrix.ini's [System] taking
    // `system` besides the JACK output and developer mode, and waits until
    // it listens.
    void start(const QByteArray& preset, const QByteArray& system, const QByteArray& server = "webport=0\n")
    {
        home.write("p/preset.ini", preset);
        home.write("tambrix.ini", "[Preset]\npreset=p\n[Server]\nport=" + QByteArray::number(port) + "\n" + server +
                                      "[System]\noutput=jack\nbufferlength=64\nnumbuffers=4\ndeveloper=true\n"
                                      "midiapi=jack\n" +
                                      system);
        process = std::make_unique<ServerProcess>(home.path());
        ASSERT_FALSE(process->waitForLineStartingWith("Listening on port ").isNull()) << process->rest().toStdString();
    }

    // Starts the server listening to the test's controller.
    void startListening(const QByteArray& preset, const QByteArray& system = {},
                        const QByteArray& server = "webport=0\n")
    {
        start(preset, "midiin=controller\n" + system, server);
        ASSERT_TRUE(process->lines().filter(openedPrefix).size() == 1) << process->rest().toStdString();
        ASSERT_TRUE(sender.waitForConnection());
    }

    void send(const std::vector<Bytes>& events)
    {
        for (const Bytes& event : events)
            ASSERT_TRUE(sender.send(event));
        ASSERT_TRUE(sender.waitUntilSent());
    }

    // Sends the events, then a last one that presses pad `marker`, and
    // returns the pads pressed meanwhile, the marker's press last.
    QStringList pressesOf(const std::vector<Bytes>& events, const Bytes& markerNote, const QString& marker)
    {
        const int from = process->lines().size();
        std::vector<Bytes> all = events;
        all.push_back(markerNote);
        send(all);
        // The line ends in the note's velocity when it is below 127.
        EXPECT_FALSE(process->waitForLineStartingWith(playLine(marker)).isNull())
            << process->lines().mid(from).join("\n").toStdString();
        return pressesFrom(*process, from);
    }

    static std::unique_ptr<JackServer> jack;
    TestHome home;
    JackMidiSender sender{"controller"};
    quint16 port = 0;
    std::unique_ptr<ServerProcess> process;
};

std::unique_ptr<JackServer> MidiInputServer::jack;

const QByteArray fourPads = "[Global]\ncolumns=2\nrows=2\n"
                            "[button1x1]\naction=play\ndata=!tone.wav\n"
                            "[button2x1]\naction=play\ndata=!tone.wav\nmidinote=E-3\n"
                            "[button1x2]\naction=play\ndata=!tone.wav\nmidinote=\n"
                            "[button2x2]\naction=play\ndata=!tone.wav\nmidinote=41\n";

TEST_F(MidiInputServer, NotesPlayThePadsOfTheDefaultMapAndOfMidinoteAndAreHeard)
{
    startListening(fourPads);
    const std::unique_ptr<AudioCapture> capture = makeJackCapture("tambrix:out_1", "tambrix:out_2");
    ASSERT_NE(capture, nullptr);
    ASSERT_TRUE(waitUntil([&] { return capture->frames() > 4800; }));

    // Pad 1 on its default note 36; pad 2 moved to E-3 (40), so 37 is no
    // one's; pad 3 has none (38 neither); pad 4 on 41; and note-offs on the
    // way release without pressing.
    const size_t from = capture->frames();
    const QStringList pads =
        pressesOf({{0x90, 36, 100}, {0x80, 36, 0}, {0x90, 37, 100}, {0x90, 38, 100}, {0x90, 40, 64}, {0x90, 40, 0}},
                  {0x90, 41, 1}, "2x2");
    EXPECT_EQ(pads, QStringList({"1x1", "2x1", "2x2"}));
    EXPECT_TRUE(process->lines().contains("midi.in: note=37 channel=1 plays no pad"));
    EXPECT_TRUE(process->lines().contains("midi.in: note=38 channel=1 plays no pad"));

    ASSERT_TRUE(waitUntil([&] { return capture->frames() > from + 12000; }));
    const StereoAudio audio = capture->take();
    EXPECT_GT(peak(audio.left, from, audio.frames()), 0.1) << "the notes were not heard";
}

// 48 x 48 pads, each with a group of its own; the last one plays a sample on
// `note`, below every default note.
QByteArray bigPreset(int note)
{
    QByteArray text = "[Global]\ncolumns=48\nrows=48\n";
    for (int pad = 0; pad < 48 * 48 - 1; ++pad)
        text +=
            "[button" + QByteArray::number(pad % 48 + 1) + "x" + QByteArray::number(pad / 48 + 1) + "]\nvolume=0.5\n";
    return text + "[button48x48]\naction=play\ndata=!tone.wav\nmidinote=" + QByteArray::number(note) + "\n";
}

TEST_F(MidiInputServer, AMidinoteSavedInABigPresetPlaysItsPadAfterTheReload)
{
    startListening(bigPreset(20));
    EXPECT_EQ(pressesOf({}, {0x90, 20, 100}, "48x48"), QStringList({"48x48"}));

    // Saved as editors do, by a rename over the file.
    home.write("p/preset.ini.new", bigPreset(21));
    const QString path = home.path() + "p/preset.ini";
    ASSERT_EQ(std::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()), 0);
    ASSERT_FALSE(process->waitForLineStartingWith("Reloading the preset after a change of: ").isNull())
        << process->rest().toStdString();
    EXPECT_EQ(pressesOf({{0x90, 20, 100}}, {0x90, 21, 100}, "48x48"), QStringList({"48x48"}));
    EXPECT_TRUE(process->lines().contains("midi.in: note=20 channel=1 plays no pad"));

    // A [Keyword] saved with the note: text outside the pad groups changed,
    // and the map still takes the pad's new note.
    home.write("p/preset.ini.new", "[Keyword]\nkit=x\n" + bigPreset(22));
    ASSERT_EQ(std::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()), 0);
    ASSERT_FALSE(process->waitForLineStartingWith("Reloading the preset after a change of: ").isNull())
        << process->rest().toStdString();
    EXPECT_EQ(pressesOf({{0x90, 21, 100}}, {0x90, 22, 100}, "48x48"), QStringList({"48x48"}));
    EXPECT_TRUE(process->lines().contains("midi.in: note=21 channel=1 plays no pad"));
}

TEST_F(MidiInputServer, ANoteOffReleasesItsPadAsTheStopPolicySays)
{
    // Pad 1 stops on release; pad 2 plays its sample out (policy 0, no loop).
    startListening("[Global]\ncolumns=2\nrows=1\n"
                   "[button1x1]\naction=play\ndata=!tone.wav\nstoppolicy=1\n"
                   "[button2x1]\naction=play\ndata=!tone.wav\nstoppolicy=0\n");
    const std::unique_ptr<AudioCapture> capture = makeJackCapture("tambrix:out_1", "tambrix:out_2");
    ASSERT_NE(capture, nullptr);
    ASSERT_TRUE(waitUntil([&] { return capture->frames() > 4800; }));

    struct Case
    {
        Bytes on;
        Bytes off;
        QString stopLine;
        bool ringsOn;
    };
    const Case cases[] = {
        {{0x99, 36, 127}, {0x89, 36, 64}, "sbuttons.stop: button=1x1 stoppolicy=1 loop=off", false},
        {{0x99, 37, 127}, {0x99, 37, 0}, "sbuttons.stop: button=2x1 stoppolicy=0 loop=off", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stopLine.toStdString());
        send({c.on});
        ASSERT_FALSE(process->waitForLineStartingWith(playPrefix).isNull()) << process->rest().toStdString();
        QThread::msleep(300);
        const size_t released = capture->frames();
        send({c.off});
        ASSERT_TRUE(process->waitForLine(c.stopLine)) << process->rest().toStdString();
        // From 100 ms after the release (the way through the buffers) for
        // 200 ms.
        ASSERT_TRUE(waitUntil([&] { return capture->frames() > released + 14400; }));
        const StereoAudio audio = capture->take();
        const double after = peak(audio.left, released + 4800, released + 14400);
        const double before = peak(audio.left, released - 4800, released);
        EXPECT_GT(before, 0.1) << "not heard before the release";
        if (c.ringsOn)
            EXPECT_GT(after, 0.1) << "the release stopped a pad of stop policy 0";
        else
            EXPECT_LT(after, 0.01) << "the release did not stop the pad";
    }
}

TEST_F(MidiInputServer, AFloodOfOtherMessagesAndOtherChannelsLetsTheNotesThrough)
{
    startListening(fourPads, "midichannel=10\n");
    std::vector<Bytes> flood;
    for (int i = 0; i < 2000; ++i)
        flood.push_back({0xF8});
    for (int i = 0; i < 300; ++i)
        flood.push_back({0xFE});
    Bytes sysex(5000, 0x11);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    flood.push_back(sysex);
    flood.push_back({0xF0, 1, 2, 3}); // never ended
    flood.push_back({0x90, 36, 100}); // channel 1
    flood.push_back({0x9A, 36, 100}); // channel 11
    flood.push_back({0xB9, 7, 100});
    flood.push_back({0xC9, 3});
    flood.push_back({0xE9, 0, 64});
    flood.push_back({36, 100});                  // data without a status
    flood.push_back({0x99, 36, 100, 40, 100});   // two notes under one status
    flood.push_back({0xF8, 0x99, 0xFE, 36, 90}); // clock inside a note
    EXPECT_EQ(pressesOf(flood, {0x99, 41, 100}, "2x2"), QStringList({"1x1", "2x1", "1x1", "2x2"}));
    EXPECT_EQ(sender.skipped(), 0u);
}

TEST_F(MidiInputServer, APortThatCannotBeOpenedIsSaidAndTheServerPlaysOn)
{
    struct Case
    {
        QByteArray system;
        QString error;
    };
    std::vector<Case> cases = {
        {"midiin=nosuchport\n", "Error: [System] midiin='nosuchport' names no MIDI input port (a port number as "
                                "listed, or a part of a port's name); the server plays on without MIDI input"},
        {"midiin=7\n", "Error: [System] midiin='7' names no MIDI input port (a port number as listed, or a part of a "
                       "port's name); the server plays on without MIDI input"},
    };
    // Without an ALSA sequencer the ALSA back end cannot start at all.
    if (!QFile::exists("/dev/snd/seq"))
        cases.push_back({"midiin=0\nmidiapi=alsa\n",
                         "Error: MIDI input cannot start (Rtmidi error: MidiInAlsa::initialize: error creating ALSA "
                         "sequencer client object.); the server plays on without MIDI input"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system.toStdString());
        start(fourPads, c.system);
        EXPECT_TRUE(process->lines().contains(c.error)) << process->lines().join("\n").toStdString();
        Controller controller;
        controller.send(port, datagram({1, 1, 0}));
        EXPECT_TRUE(process->waitForLine(playLine("1x1"))) << process->rest().toStdString();
        process->sendSignal(SIGTERM);
        EXPECT_TRUE(process->waitForEnd().has_value());
    }
}

// A controller unplugged and plugged in again (its JACK port gone and back
// under the same name) plays the pads again, without a restart.
TEST_F(MidiInputServer, AControllerThatComesBackPlaysAgain)
{
    auto replug = std::make_unique<JackMidiSender>("replug");
    ASSERT_TRUE(replug->running());
    start(fourPads, "midiin=replug\n");
    ASSERT_TRUE(replug->waitForConnection());
    replug.reset();
    ASSERT_TRUE(
        process->waitForLine("MIDI input: port 'replug:out' is gone; the pads play from it again when it is back"))
        << process->rest().toStdString();
    replug = std::make_unique<JackMidiSender>("replug");
    ASSERT_TRUE(replug->running());
    ASSERT_TRUE(process->waitForLine("MIDI input: port 'replug:out' is back; the pads play from it again"))
        << process->rest().toStdString();
    ASSERT_TRUE(replug->waitForConnection());
    const int from = process->lines().size();
    ASSERT_TRUE(replug->send({0x90, 36, 100}));
    ASSERT_FALSE(process->waitForLineStartingWith(playLine("1x1")).isNull()) << process->rest().toStdString();
    EXPECT_EQ(pressesFrom(*process, from), QStringList({"1x1"}));
}

// In a MIDI preset a pad hit from MIDI input sends the pad's MIDI lists to
// the output: one controller's notes mapped onto another's. The output's own
// port is refused as the input: the pads would play their notes back.
TEST_F(MidiInputServer, InAMidiPresetTheNotesSendThePadsMidiLists)
{
    JackMidiCapture synth("synth", 1);
    ASSERT_TRUE(synth.running());
    const QByteArray preset = "[Global]\ncolumns=2\nrows=1\nusemidi=true\n"
                              "[button1x1]\nmidiplay=\"0x99,38,110\"\nmidistop=\"0x89,38,0\"\n"
                              "[button2x1]\nmidinote=50\nmidiplay=\"0xC0,5\"\n";
    startListening(preset, "midiport=0\n");
    ASSERT_TRUE(synth.waitForConnection(0, "tambrix:RtMidi Output"));
    send({{0x90, 36, 100}, {0x80, 36, 0}, {0x90, 37, 100}, {0x90, 50, 100}});
    ASSERT_TRUE(synth.waitForMessages(3)) << process->rest().toStdString();
    QThread::msleep(200);
    const std::vector<JackMidiCapture::Message> sent = synth.messages();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].bytes, Bytes({0x99, 38, 110}));
    EXPECT_EQ(sent[1].bytes, Bytes({0x89, 38, 0}));
    EXPECT_EQ(sent[2].bytes, Bytes({0xC0, 5}));

    process->sendSignal(SIGTERM);
    ASSERT_TRUE(process->waitForEnd().has_value());
    start(preset, "midiport=0\nmidiin=tambrix\n");
    EXPECT_TRUE(process->lines().contains("Error: MIDI input port #1 'tambrix:RtMidi Output' is where the server's "
                                          "MIDI output goes: the pads would play their own notes back; the server "
                                          "plays on without MIDI input"))
        << process->lines().join("\n").toStdString();
}

const QByteArray learnPreset = "; a kit of two\n"
                               "[Global]\ncolumns=2\nrows=1\n\n"
                               "[button1x1]\naction=play\ndata=!tone.wav\n\n"
                               "; the snare\n"
                               "[button2x1]\naction=play\ndata=!tone.wav\n\n"
                               "; the end\n";

QByteArray withMidinote(int note)
{
    QByteArray text = learnPreset;
    const QByteArray at = "[button2x1]\naction=play\ndata=!tone.wav\n";
    return text.replace(at, at + "midinote=" + QByteArray::number(note) + "\n");
}

TEST_F(MidiInputServer, LearnStoresTheNextNoteAsThePadsMidinoteAndChangesNothingElse)
{
    const quint16 webPort = freeTcpPortPair();
    ASSERT_NE(webPort, 0);
    startListening(learnPreset, {}, "webport=" + QByteArray::number(webPort) + "\n");
    PadPageClient page(webPort), other(webPort);
    ASSERT_TRUE(page.connected());
    ASSERT_TRUE(other.connected());
    EXPECT_EQ(gridNotes(page.waitForType("grid")), std::vector<int>({36, 37}));

    struct Case
    {
        int note;
        QByteArray file;
    };
    // Learned, then learned again: the line changes in place.
    const Case cases[] = {{50, withMidinote(50)}, {51, withMidinote(51)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        learn(page, 2);
        ASSERT_TRUE(process->waitForLine("MIDI learn: the next note from the MIDI input becomes the note of pad 2"));
        const int from = process->lines().size();
        // The learning hit plays nothing, and its note-off releases nothing.
        send({{0x90, Bytes::value_type(c.note), 100}, {0x80, Bytes::value_type(c.note), 0}});
        EXPECT_EQ(page.waitForType("learned"), learned(2, c.note));
        EXPECT_EQ(other.waitForType("learned"), learned(2, c.note));
        EXPECT_EQ(home.read("p/preset.ini"), c.file);
        EXPECT_EQ(pressesOf({}, {0x90, Bytes::value_type(c.note), 100}, "2x1"), QStringList({"2x1"}));
        EXPECT_EQ(process->lines().mid(from).filter(stopPrefix), QStringList());
    }
    // Pad 2's default note is no one's now.
    EXPECT_EQ(pressesOf({{0x90, 37, 100}}, {0x90, 36, 100}, "1x1"), QStringList({"1x1"}));
    EXPECT_TRUE(process->lines().contains("midi.in: note=37 channel=1 plays no pad"));

    // A cancelled learn leaves the next hit to play.
    learn(page, 1);
    learn(page, 0);
    ASSERT_TRUE(process->waitForLine("MIDI learn of pad 1 cancelled"));
    EXPECT_EQ(pressesOf({}, {0x90, 36, 100}, "1x1"), QStringList({"1x1"}));
    EXPECT_EQ(home.read("p/preset.ini"), withMidinote(51));

    // A pad the grid does not have.
    learn(page, 3);
    EXPECT_EQ(page.waitForType("learned"),
              QJsonObject({{"type", "learned"}, {"button", 3}, {"note", QJsonValue::Null}, {"error", "no such pad"}}));

    // A page that opens now sees the learned note.
    PadPageClient later(webPort);
    ASSERT_TRUE(later.connected());
    EXPECT_EQ(gridNotes(later.waitForType("grid")), std::vector<int>({36, 51}));
}

TEST_F(MidiInputServer, LearnWithoutMidiInputSaysSo)
{
    const quint16 webPort = freeTcpPortPair();
    ASSERT_NE(webPort, 0);
    start(learnPreset, {}, "webport=" + QByteArray::number(webPort) + "\n");
    PadPageClient page(webPort);
    ASSERT_TRUE(page.connected());
    EXPECT_EQ(gridNotes(page.waitForType("grid")), std::vector<int>({36, 37}));
    learn(page, 2);
    EXPECT_EQ(
        page.waitForType("learned"),
        QJsonObject({{"type", "learned"}, {"button", 2}, {"note", QJsonValue::Null}, {"error", "no MIDI input"}}));
    EXPECT_EQ(home.read("p/preset.ini"), learnPreset);
}

} // namespace
