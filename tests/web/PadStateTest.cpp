// What the pad page is told beside the presses, against the real server on a
// real JACK server, from Qt's WebSocket client: which pads sound and when
// they stop, whether there is sound at all, the grid again after a save, and
// that a page that does not read cannot make the server keep everything for
// it.
#include "EventLoopWait.h"
#include "JackServer.h"
#include "PadPageClient.h"
#include "PadPageToken.h"
#include "ServerProcess.h"
#include "TestHome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

using namespace std::chrono_literals;

// Pads: a loop that only a stop ends (its release leaves it), a short one-shot
// at another note, a loop that a release stops, a toggle loop, a stop pad for
// the first, a stop-all pad and an empty one.
const QByteArray presetText = "[Global]\ncolumns=4\nrows=2\n"
                              "[button1x1]\naction=play\ndata=!loop.wav\nloop=on\nstoppolicy=3\nlabel=Loop\n"
                              "[button2x1]\naction=play\ndata=!hit.wav\nnote=D-5\n"
                              "[button3x1]\naction=play\ndata=!loop.wav\nloop=on\n"
                              "[button4x1]\naction=play\ndata=!loop.wav\nloop=on\nstoppolicy=2\n"
                              "[button1x2]\naction=stop\ndata=1x1\n"
                              "[button2x2]\naction=stopall\n";

constexpr double kHitSeconds = 0.4;

class PadState : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(jack.running());
        port = freeUdpPort();
        webPort = freeTcpPortPair();
        ASSERT_NE(webPort, 0);
        home.write("tambrix.ini", mainText("jack"));
        ASSERT_TRUE(home.makeSample("p/loop.wav", 1.0));
        ASSERT_TRUE(home.makeSample("p/hit.wav", kHitSeconds));
        home.write("p/preset.ini", presetText);
        home.write("q/preset.ini", "[Global]\ncolumns=1\nrows=1\n");
    }

    void start(const QStringList& environment = {})
    {
        server = std::make_unique<ServerProcess>(home.path(), environment);
        ASSERT_FALSE(server->waitForLineStartingWith("Listening on port ").isNull()) << server->rawOutput().constData();
    }

    QByteArray mainText(const char* output) const
    {
        return "[Preset]\npreset=p\n[Server]\nport=" + QByteArray::number(port) +
               "\nwebport=" + QByteArray::number(webPort) + "\n[System]\noutput=" + output + "\n";
    }

    void press(int button) { phone.send(port, datagram({1, button, 0})); }
    void release(int button) { phone.send(port, datagram({2, button, 0})); }
    void tap(int button)
    {
        press(button);
        release(button);
    }

    JackServer jack{256, 48000};
    TestHome home;
    quint16 port = 0;
    quint16 webPort = 0;
    std::unique_ptr<ServerProcess> server;
    Controller phone;
};

// A pad that rings stays lit however long, until something ends it; each
// way of ending it, from another controller than the page.
TEST_F(PadState, ALoopPlaysOnThePageUntilItIsStopped)
{
    start();
    const struct
    {
        const char* what;
        int button;
        std::function<void()> end;
    } cases[] = {
        {"a stop pad", 1, [this] { tap(5); }},
        {"stop all", 1, [this] { tap(6); }},
        {"its release (stop policy 0, a loop)", 3, [this] { release(3); }},
        {"the toggle's second press", 4, [this] { tap(4); }},
    };
    PadPageClient page(webPort);
    ASSERT_TRUE(page.connected());
    for (const auto& c : cases) {
        const int from = page.messages.size();
        if (c.button == 3)
            press(3);
        else
            tap(c.button);
        const int on = page.findPlaying(c.button, true, from);
        ASSERT_GE(on, 0) << c.what;
        // Longer than the loop's one second: it still rings.
        EXPECT_LT(page.findPlaying(c.button, false, on, 1300), 0) << c.what;
        c.end();
        EXPECT_GE(page.findPlaying(c.button, false, on, 2000), 0) << c.what << "\n" << server->rest().toStdString();
    }
    // The empty pad and the stop pads never sound.
    tap(7);
    tap(8);
    QCoreApplication::processEvents();
    for (int button : {5, 6, 7, 8})
        EXPECT_EQ(page.lastState("playing", "playing", button), -1) << button;
}

// A one-shot ends with its sound, about its length after the last of several
// hits: every voice of the pad is counted.
TEST_F(PadState, AOneShotPlaysUntilItsLastVoiceEnds)
{
    start();
    PadPageClient page(webPort);
    ASSERT_TRUE(page.connected());
    ASSERT_GE(page.findType("sound"), 0);

    int from = page.messages.size();
    tap(2);
    const int on = page.findPlaying(2, true, from);
    ASSERT_GE(on, 0);
    const int off = page.findPlaying(2, false, on);
    ASSERT_GE(off, 0);
    const qint64 rang = page.arrived.at(off) - page.arrived.at(on);
    EXPECT_GT(rang, kHitSeconds * 1000 - 60);
    EXPECT_LT(rang, kHitSeconds * 1000 + 400);

    // Three hits 150 ms apart on free channels: lit throughout, dark after the
    // last one's length.
    from = page.messages.size();
    for (int i = 0; i < 3; ++i) {
        tap(2);
        waitUntil([] { return false; }, 150);
    }
    const int firstOn = page.find(
        [](const QJsonObject& m) { return m.value("type") == "playing" && m.value("button").toInt() == 2; }, from);
    ASSERT_GE(firstOn, 0);
    const int end = page.findPlaying(2, false, from);
    ASSERT_GE(end, 0);
    int starts = 0;
    for (int i = from; i < end; ++i)
        if (page.messages.at(i).value("type") == "playing" && page.messages.at(i).value("button").toInt() == 2) {
            EXPECT_TRUE(page.messages.at(i).value("playing").toBool()) << "dark between two hits";
            ++starts;
        }
    EXPECT_EQ(starts, 3);
    EXPECT_GT(page.arrived.at(end) - page.arrived.at(firstOn), 300 + kHitSeconds * 1000 - 60);
}

// A page that opens while a pad rings sees it lit; a preset switch ends the
// states: the pages of the new run see nothing playing.
TEST_F(PadState, APageSeesWhatRingsAndASwitchEndsIt)
{
    start();
    tap(1);
    PadPageClient late(webPort);
    ASSERT_TRUE(late.connected());
    EXPECT_GE(late.findPlaying(1, true), 0);

    phone.send(port, presetChange("q"));
    ASSERT_TRUE(server->waitForLine("Restarting..."));
    ASSERT_FALSE(server->waitForLineStartingWith("Listening on port ").isNull());
    EXPECT_TRUE(late.disconnected());
    // Back to the first preset: the loop did not survive either switch.
    phone.send(port, presetChange("p"));
    ASSERT_TRUE(server->waitForLine("Restarting..."));
    ASSERT_FALSE(server->waitForLineStartingWith("Listening on port ").isNull());
    PadPageClient again(webPort);
    ASSERT_TRUE(again.connected());
    ASSERT_GE(again.findType("sound"), 0);
    EXPECT_LT(again.findType("playing", 0, 500), 0);
}

// Reload on save: the open page gets the new grid at once, labels and notes.
TEST_F(PadState, ASavedPresetSendsTheNewGrid)
{
    start();
    PadPageClient page(webPort);
    ASSERT_TRUE(page.connected());
    const int first = page.findType("grid");
    ASSERT_GE(first, 0);
    const auto cell = [&](int message, int row, int column) {
        return page.messages.at(message).value("rows").toArray().at(row).toArray().at(column).toObject();
    };
    EXPECT_EQ(cell(first, 0, 0).value("label").toString(), "Loop");
    EXPECT_FALSE(cell(first, 0, 0).contains("pitch"));
    EXPECT_EQ(cell(first, 0, 1).value("pitch").toString(), "D-5");

    tap(4); // rings through the save, and is told again with the new grid
    ASSERT_GE(page.findPlaying(4, true), 0);
    QByteArray changed = presetText;
    changed.replace("label=Loop", "label=Groove");
    home.write("p/preset.ini.new", changed);
    ASSERT_EQ(std::rename(QFile::encodeName(home.path() + "p/preset.ini.new").constData(),
                          QFile::encodeName(home.path() + "p/preset.ini").constData()),
              0);
    const int next = page.findType("grid", first + 1);
    ASSERT_GE(next, 0) << server->rest().toStdString();
    EXPECT_EQ(cell(next, 0, 0).value("label").toString(), "Groove");
    EXPECT_GE(page.findPlaying(4, true, next), 0);
}

// The JACK server goes and comes back: the page is told both.
TEST_F(PadState, ALostOutputAndItsReturnReachThePage)
{
    start();
    PadPageClient page(webPort);
    ASSERT_TRUE(page.connected());
    const int first = page.findType("sound");
    ASSERT_GE(first, 0);
    EXPECT_TRUE(page.messages.at(first).value("output").toBool());

    jack.kill();
    const int lost = page.find([](const QJsonObject& m) { return m.value("type") == "sound"; }, first + 1);
    ASSERT_GE(lost, 0);
    EXPECT_FALSE(page.messages.at(lost).value("output").toBool());
    ASSERT_TRUE(jack.restart());
    const int found = page.find([](const QJsonObject& m) { return m.value("type") == "sound"; }, lost + 1, 15000);
    ASSERT_GE(found, 0) << server->rest().toStdString();
    EXPECT_TRUE(page.messages.at(found).value("output").toBool());
}

// Whether a take runs reaches every page: one that opens during a take, its
// end when asked, and the end of one that the lost output ended by itself.
TEST_F(PadState, ATakeReachesThePageHoweverItEnds)
{
    start();
    const auto findRecording = [](PadPageClient& page, bool on, int from) {
        return page.find(
            [on](const QJsonObject& m) { return m.value("type") == "recording" && m.value("on").toBool() == on; },
            from);
    };
    const auto file = [](PadPageClient& page, int message) {
        return page.messages.at(message).value("file").toString();
    };
    phone.send(port, datagram({7, 1}));
    ASSERT_FALSE(server->waitForLineStartingWith("Recording to ").isNull()) << server->rest().toStdString();
    PadPageClient page(webPort);
    ASSERT_TRUE(page.connected());
    const int running = findRecording(page, true, 0);
    ASSERT_GE(running, 0);
    EXPECT_TRUE(file(page, running).startsWith(home.path() + "recordings/")) << file(page, running).toStdString();

    phone.send(port, datagram({7, 0}));
    const int stopped = findRecording(page, false, running);
    ASSERT_GE(stopped, 0);
    EXPECT_EQ(file(page, stopped), file(page, running));

    phone.send(port, datagram({7, 1}));
    const int again = findRecording(page, true, stopped);
    ASSERT_GE(again, 0);
    EXPECT_NE(file(page, again), file(page, running));
    jack.kill();
    const int lost = findRecording(page, false, again);
    ASSERT_GE(lost, 0) << server->rest().toStdString();
    EXPECT_EQ(file(page, lost), file(page, again));
}

// An output that cannot open: the log says so in words, and the page is told.
TEST_F(PadState, NoOutputIsSaidInTheLogAndToThePage)
{
    start({"JACK_DEFAULT_SERVER=tambrix-no-server-" + QString::number(getpid()), "JACK_NO_START_SERVER=1"});
    const int error = server->lines().indexOf("FMOD error (60) at line 50: Error initializing output device. ");
    ASSERT_GE(error, 0) << server->rawOutput().constData();
    ASSERT_GT(server->lines().size(), error + 1);
    const QString advice = server->lines().at(error + 1);
    EXPECT_TRUE(advice.startsWith("No sound: the audio output ([System] output=jack) cannot be opened"))
        << advice.toStdString();
    EXPECT_TRUE(advice.contains("output=jack plays through a running JACK server")) << advice.toStdString();
    EXPECT_TRUE(advice.contains("output=nosound")) << advice.toStdString();

    PadPageClient page(webPort);
    ASSERT_TRUE(page.connected());
    const int sound = page.findType("sound");
    ASSERT_GE(sound, 0);
    EXPECT_FALSE(page.messages.at(sound).value("output").toBool());
}

// A page that reads nothing while pads are hit as fast as the network goes:
// it is kept to the latest state of each pad (said once), a page that reads
// gets every pad's final state, and the server answers on.
TEST_F(PadState, APageThatDoesNotReadIsCappedNotFed)
{
    home.write("tambrix.ini", mainText("jack") + "developer=true\n");
    start();
    QTcpSocket stalled;
    stalled.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
    stalled.setReadBufferSize(64);
    stalled.connectToHost(QHostAddress::LocalHost, webPort + 1);
    ASSERT_TRUE(stalled.waitForConnected(5000));
    stalled.write("GET /?token=" + padPageToken(webPort).toLatin1() +
                  " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    ASSERT_TRUE(stalled.waitForBytesWritten(5000));
    PadPageClient reader(webPort);
    ASSERT_TRUE(reader.connected());
    // The console drops lines while this test does not read it, so what the
    // server said is read from the log the reading page is sent.
    const auto logged = [&reader](const QString& part, int milliseconds = 10000) {
        return reader.find(
                   [part](const QJsonObject& m) {
                       if (m.value("type") != "log")
                           return false;
                       for (const QJsonValue& line : m.value("lines").toArray())
                           if (line.toString().contains(part))
                               return true;
                       return false;
                   },
                   0, milliseconds) >= 0;
    };

    // Requests for presets that do not exist, with long names, each logged:
    // far more than the system's buffers hold for a page that reads nothing.
    for (int i = 0; i < 100; ++i)
        phone.send(port, presetChange(QByteArray(60000, 'a' + i % 26)));
    const QString stalledBehind = ":" + QString::number(stalled.localPort()) + " (web page) does not keep up";
    EXPECT_TRUE(logged(stalledBehind));
    // Then the pads, as fast as the test can send.
    const int pads[] = {2, 7, 8};
    for (int round = 0; round < 3000; ++round)
        for (int button : pads) {
            press(button);
            release(button);
        }
    // The flood may have overrun the system's queue: the last word on every
    // pad comes after it.
    waitUntil([] { return false; }, 300);
    for (int button : pads)
        release(button);
    phone.send(port, datagram({3}));
    EXPECT_TRUE(logged(":" + QString::number(phone.port()) + " said 'hello'!"));
    // A hello is answered ahead of presses still queued, so the last releases
    // may reach the page after it.
    for (int button : pads) {
        waitUntil([&] { return reader.lastState("pad", "pressed", button) == 0; }, 10000);
        EXPECT_EQ(reader.lastState("pad", "pressed", button), 0) << button;
    }
    EXPECT_EQ(stalled.state(), QAbstractSocket::ConnectedState);
    // Said once for that page, however long it stays behind.
    int said = 0;
    for (const QJsonObject& m : reader.messages)
        for (const QJsonValue& line : m.value("lines").toArray())
            said += line.toString().contains(stalledBehind) ? 1 : 0;
    EXPECT_EQ(said, 1);
}

} // namespace
