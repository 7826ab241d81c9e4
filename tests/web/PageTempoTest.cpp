// The tempo on the pad page, without Link: the server's own timeline's tempo
// on connecting, a page's change of it reaching every page and the grid of a
// quantised pad, a bad value answered to its page alone, and a press that
// waits for its bar saying how long.
#include "PadPageClient.h"
#include "ServerProcess.h"
#include "TestHome.h"

#include <QFile>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

bool isTempo(const QJsonObject& m, double tempo)
{
    return m.value("type") == "tempo" && m.value("tempo").toDouble() == tempo;
}

class PageTempo : public testing::Test
{
protected:
    void SetUp() override
    {
        port = freeUdpPort();
        oscPort = freeUdpPort();
        webPort = freeTcpPortPair();
        ASSERT_NE(webPort, 0);
        mainText = "[Preset]\npreset=pads\n[Server]\nport=" + QByteArray::number(port) +
                   "\nwebport=" + QByteArray::number(webPort) + "\noscport=" + QByteArray::number(oscPort) +
                   "\n[System]\noutput=nosound\ndeveloper=true\n[Link]\ntempo=20\n";
        home.write("tambrix.ini", mainText);
        home.writeSample("pads/tone.wav");
        // At 20 beats a minute a bar of 4 beats is 12 s.
        home.write("pads/preset.ini", "[Global]\ncolumns=2\nrows=1\n"
                                      "[button1x1]\naction=play\ndata=!tone.wav\nquantize=bar\n"
                                      "[button2x1]\naction=play\ndata=!tone.wav\n");
        home.write("other/preset.ini", "[Global]\ncolumns=1\nrows=1\n");
        server = std::make_unique<ServerProcess>(home.path());
        ASSERT_FALSE(server->waitForLineStartingWith("Listening on port ").isNull()) << server->rawOutput().constData();
    }

    // The wait a press of pad 1 is told of, -1 if none came.
    int waitOfAPress(PadPageClient& page)
    {
        page.send(datagram({1, 1, 0}));
        const QJsonObject waiting = page.waitForType("waiting");
        page.send(datagram({2, 1, 0}));
        if (waiting.isEmpty() || waiting.value("button").toInt() != 1)
            return -1;
        return waiting.value("ms").toInt(-1);
    }

    TestHome home;
    QByteArray mainText;
    quint16 port = 0;
    quint16 oscPort = 0;
    quint16 webPort = 0;
    std::unique_ptr<ServerProcess> server;
};

TEST_F(PageTempo, APagesTempoReachesEveryPageAndTheGridButNotTheIni)
{
    PadPageClient page(webPort), other(webPort);
    ASSERT_TRUE(page.connected());
    ASSERT_TRUE(other.connected());
    const QJsonObject first = page.waitForType("tempo");
    EXPECT_EQ(first.value("tempo").toDouble(), 20.0);
    EXPECT_EQ(first.value("peers").toInt(-1), 0);
    EXPECT_EQ(first.value("link").toBool(true), false);

    // A bar of 12 s: the press waits for it, however far it is. Not in the
    // first 20 ms of the run, though: that is the grace of bar 0.
    std::this_thread::sleep_for(100ms);
    const int slow = waitOfAPress(page);
    EXPECT_GT(slow, 0);
    EXPECT_LE(slow, 12500);

    page.sendText(R"({"type":"tempo","tempo":240})");
    EXPECT_FALSE(other.waitFor([](const QJsonObject& m) { return isTempo(m, 240); }).isEmpty());
    EXPECT_FALSE(page.waitFor([](const QJsonObject& m) { return isTempo(m, 240); }).isEmpty());
    EXPECT_TRUE(server->waitForLine("Tempo 240.00 until the server ends, for pads with quantize (tambrix.ini is "
                                    "left as it is)",
                                    5s))
        << server->rest().toStdString();
    // At 240 a bar is a second, going on from the beat reached: a tenth of
    // a second on, the press is past the grace of the bar it is in. The
    // output's buffer comes on top.
    std::this_thread::sleep_for(100ms);
    const int fast = waitOfAPress(page);
    EXPECT_GT(fast, 0);
    EXPECT_LE(fast, 1100);

    // A pad without quantize starts at once and is not said to wait.
    page.send(datagram({1, 2, 0}));
    page.send(datagram({2, 2, 0}));
    ASSERT_FALSE(page.waitFor([](const QJsonObject& m) {
                         return m.value("type") == "pad" && m.value("button").toInt() == 2 &&
                                !m.value("pressed").toBool();
                     })
                     .isEmpty());
    for (const QJsonObject& m : page.messages)
        EXPECT_FALSE(m.value("type") == "waiting" && m.value("button").toInt() == 2);

    QFile ini(home.path() + "/tambrix.ini");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_EQ(ini.readAll(), mainText);

    // A page that comes later, and one after a preset switch, are told the
    // tempo that holds.
    PadPageClient later(webPort);
    EXPECT_TRUE(isTempo(later.waitForType("tempo"), 240));
    Controller().send(port, presetChange("other"));
    ASSERT_TRUE(server->waitForLine("Loading preset 'other'", 10s)) << server->rest().toStdString();
    ASSERT_FALSE(server->waitForLineStartingWith("Listening on port ").isNull());
    PadPageClient afterSwitch(webPort);
    EXPECT_TRUE(isTempo(afterSwitch.waitForType("tempo"), 240));
}

TEST_F(PageTempo, ABadTempoIsAnsweredToItsPageAloneAndChangesNothing)
{
    PadPageClient page(webPort), other(webPort);
    ASSERT_TRUE(page.connected());
    ASSERT_TRUE(other.connected());
    ASSERT_FALSE(page.waitForType("tempo").isEmpty());
    ASSERT_FALSE(other.waitForType("tempo").isEmpty());
    const char* bad[] = {
        R"({"type":"tempo","tempo":19.99})", R"({"type":"tempo","tempo":999.01})", R"({"type":"tempo","tempo":-120})",
        R"({"type":"tempo","tempo":"120"})", R"({"type":"tempo","tempo":null})",   R"({"type":"tempo"})",
        R"({"type":"tempo","tempo":[120]})",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        page.sendText(QString::fromLatin1(text));
        const QJsonObject answer = page.waitForType("tempo");
        EXPECT_EQ(answer.value("tempo").toDouble(), 20.0) << "the tempo that holds";
        EXPECT_FALSE(answer.value("error").toString().isEmpty());
    }
    // Not JSON, or no tempo request at all: no answer, no harm.
    page.sendText("{\"type\":\"tempo\",\"tempo\":");
    page.sendText(R"({"type":"tempo","tempo":1e999})");
    page.sendText("tempo 120");
    page.sendText(R"({"type":"tempo","tempo":20})");
    // The other page hears only the change at the end, with no error.
    const QJsonObject heard = other.waitForType("tempo");
    EXPECT_TRUE(isTempo(heard, 20));
    EXPECT_FALSE(heard.contains("error"));
    EXPECT_TRUE(isTempo(page.waitForType("tempo"), 20));
    EXPECT_TRUE(server->running());
}

// OSC sets the tempo through the same handler: the page hears it, and a
// tempo out of range is ignored like any OSC message the server does not
// take.
TEST_F(PageTempo, AnOscTempoReachesThePage)
{
    if (QProcess::execute("sh", {"-c", "command -v oscsend >/dev/null"}) != 0)
        GTEST_SKIP() << "oscsend (liblo-tools) is not installed";
    PadPageClient page(webPort);
    ASSERT_TRUE(page.connected());
    ASSERT_FALSE(page.waitForType("tempo").isEmpty());
    const auto oscsend = [this](const QStringList& message) {
        return QProcess::execute("oscsend", QStringList{"127.0.0.1", QString::number(oscPort)} + message);
    };
    ASSERT_EQ(oscsend({"/tambrix/tempo", "f", "97.5"}), 0);
    EXPECT_TRUE(isTempo(page.waitForType("tempo"), 97.5));
    ASSERT_EQ(oscsend({"/tambrix/tempo", "f", "1000"}), 0);
    EXPECT_TRUE(server->waitForLine("Ignoring OSC address /tambrix/tempo with arguments 'f'", 5s))
        << server->rest().toStdString();
    ASSERT_EQ(oscsend({"/tambrix/tempo", "i", "100"}), 0);
    const QJsonObject next = page.waitForType("tempo");
    EXPECT_TRUE(isTempo(next, 100)) << "the refused one was never told";
}

} // namespace
