// The server in a Link session with a second peer in another process, in a
// network namespace of their own (OwnNetwork.h).
#include "LinkSession.h"
#include "ChildProcess.h"
#include "OwnNetwork.h"
#include "PadPageClient.h"
#include "ServerProcess.h"
#include "TestHome.h"

#include <QCoreApplication>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

using namespace std::chrono_literals;

class InLinkSession : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!inOwnNetwork())
            GTEST_SKIP() << "no network namespace of its own (needs root): Link would reach the network";
    }

    QByteArray mainText(quint16 port, const QByteArray& link)
    {
        return "[Preset]\npreset=p\n[Server]\nport=" + QByteArray::number(port) +
               "\n[System]\noutput=nosound\n[Link]\n" + link;
    }
};

// The peer plays at 97 before the server starts: the server, alone at 120
// for a moment, joins at 97 and then follows the peer's change to 133.
TEST_F(InLinkSession, TheServerJoinsAPeersTempoAndFollowsItsChange)
{
    ChildProcess peer({TAMBRIX_LINK_PEER_BIN, "97", "133"});
    const auto until = ChildProcess::Clock::now() + 5s;
    ASSERT_NE(peer.readOutput(until).find("peers 0 tempo 97.00"), std::string::npos) << peer.errors();
    // Of two sessions that meet, the older one's timeline goes on: the
    // peer's has played a while when the server comes.
    std::this_thread::sleep_for(1s);

    TestHome home;
    const quint16 port = freeUdpPort();
    home.write("tambrix.ini", mainText(port, "enabled=true\ntempo=120\nquantum=4\n"));
    home.write("p/preset.ini", "[Global]\ncolumns=1\nrows=1\n");
    ServerProcess server(home.path());
    ASSERT_TRUE(server.waitForLine("Link: 1 peer, tempo 97.00", 10s)) << server.lines().join("\n").toStdString();
    ASSERT_TRUE(server.waitForLine("Link: 1 peer, tempo 133.00", 10s)) << server.rest().toStdString();
    EXPECT_TRUE(server.running());
}

// The pad page is told the session's tempo and peers as they change, and a
// tempo set on it goes into the session: the peer follows it.
TEST_F(InLinkSession, APageSeesThePeersAndItsTempoReachesThem)
{
    TestHome home;
    const quint16 port = freeUdpPort();
    const quint16 webPort = freeTcpPortPair();
    ASSERT_NE(webPort, 0);
    QByteArray text = mainText(port, "enabled=true\ntempo=120\n");
    text.replace("[Server]\n", "[Server]\nwebport=" + QByteArray::number(webPort) + "\n");
    home.write("tambrix.ini", text);
    home.write("p/preset.ini", "[Global]\ncolumns=1\nrows=1\n");
    ServerProcess server(home.path());
    ASSERT_FALSE(server.waitForLineStartingWith("Listening on port ").isNull()) << server.rest().toStdString();

    PadPageClient page(webPort);
    ASSERT_TRUE(page.connected());
    const QJsonObject alone = page.waitForType("tempo");
    EXPECT_EQ(alone.value("tempo").toDouble(), 120.0);
    EXPECT_EQ(alone.value("peers").toInt(-1), 0);
    EXPECT_TRUE(alone.value("link").toBool());

    // The two sessions meet; whichever tempo goes on, the page hears of
    // the peer.
    ChildProcess peer({TAMBRIX_LINK_PEER_BIN, "97"});
    const QJsonObject joined =
        page.waitFor([](const QJsonObject& m) { return m.value("type") == "tempo" && m.value("peers").toInt() == 1; });
    ASSERT_FALSE(joined.isEmpty());
    const double met = joined.value("tempo").toDouble();
    EXPECT_TRUE(met == 120.0 || met == 97.0) << met;

    page.sendText(R"({"type":"tempo","tempo":141.5})");
    const QJsonObject changed = page.waitFor(
        [](const QJsonObject& m) { return m.value("type") == "tempo" && m.value("tempo").toDouble() == 141.5; });
    EXPECT_EQ(changed.value("peers").toInt(), 1);
    std::string heard;
    const auto later = ChildProcess::Clock::now() + 5s;
    while (heard.find("peers 1 tempo 141.50") == std::string::npos && ChildProcess::Clock::now() < later)
        heard += peer.readOutput(later);
    EXPECT_NE(heard.find("peers 1 tempo 141.50"), std::string::npos) << heard << peer.errors();
    EXPECT_TRUE(server.waitForLine("Link: 1 peer, tempo 141.50", 5s)) << server.rest().toStdString();
}

// Without [Link] enabled the server is no peer: the peer stays alone, and
// the server says nothing of Link.
TEST_F(InLinkSession, OffByDefault)
{
    ChildProcess peer({TAMBRIX_LINK_PEER_BIN, "97"});
    TestHome home;
    const quint16 port = freeUdpPort();
    home.write("tambrix.ini", mainText(port, "tempo=100\n"));
    home.write("p/preset.ini", "[Global]\ncolumns=1\nrows=1\n");
    ServerProcess server(home.path());
    ASSERT_FALSE(server.waitForLineStartingWith("Listening on port ").isNull()) << server.rest().toStdString();
    std::string heard;
    const auto until = ChildProcess::Clock::now() + 2s;
    while (ChildProcess::Clock::now() < until)
        heard += peer.readOutput(until);
    EXPECT_EQ(heard.find("peers 1"), std::string::npos) << heard;
    for (const QString& line : server.lines())
        EXPECT_FALSE(line.startsWith("Link:")) << line.toStdString();
}

// The grid of a session read at a press: at 120 beats a minute and 48 kHz a
// bar of 4 beats is 96000 frames, wherever the press falls; a press just
// after a boundary starts at once, an end never does.
TEST_F(InLinkSession, BoundariesFallWholeBarsApartWithTheGraceAfterEach)
{
    ::LinkSession session(120.0);
    // A session alone starts on beat 0: a moment later no press is graced.
    std::this_thread::sleep_for(300ms);
    constexpr int rate = 48000;
    constexpr double bar = 96000.0;
    const std::uint64_t now = 1000000;
    const std::uint64_t first = session.boundaryFrame(now, now, rate, 0, 4.0, 4.0, 20.0);
    if (first == 0)
        GTEST_SKIP() << "pressed within the grace of a bar";
    EXPECT_GT(first, now);
    EXPECT_LE(double(first - now), bar + 1);
    for (const std::uint64_t later : {now + 30000, now + 150000, now + 1000001}) {
        SCOPED_TRACE(later - now);
        const std::uint64_t next = session.boundaryFrame(later, now, rate, 0, 4.0, 4.0, -1.0);
        const double bars = (double(next) - double(first)) / bar;
        // The clock runs on between the calls while the DSP clock given
        // stands still: a millisecond of slack.
        EXPECT_NEAR(bars, std::round(bars), 48.0 / bar) << "whole bars after the first";
        EXPECT_GT(next, later);
    }
    // Ten frames after the boundary: within the grace, at once.
    EXPECT_EQ(session.boundaryFrame(first + 10, now, rate, 0, 4.0, 4.0, 20.0), 0u);
    // The latency moves the boundary earlier on the DSP clock by as much.
    const std::uint64_t ahead = session.boundaryFrame(now, now, rate, 4800, 4.0, 4.0, 20.0);
    if (ahead != 0) {
        const double bars = (double(ahead) + 4800.0 - double(first)) / bar;
        EXPECT_NEAR(bars, std::round(bars), 48.0 / bar) << "still on the bars, heard";
    }
    EXPECT_EQ(session.boundaryFrame(now, now, rate, 0, 0.0, 4.0, 20.0), 0u) << "no grid";
}

} // namespace
