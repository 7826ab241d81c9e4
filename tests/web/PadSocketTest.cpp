// The pad page's WebSocket and HTTP server against the real server, from Qt's
// WebSocket client and raw TCP sockets.
#include "PadPageClient.h"
#include "PadPageToken.h"
#include "ServerProcess.h"
#include "TestHome.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <memory>

namespace {

class PadSocket : public testing::Test
{
protected:
    void SetUp() override
    {
        port = freeUdpPort();
        webPort = freeTcpPortPair();
        ASSERT_NE(webPort, 0);
        home.write("tambrix.ini", "[Preset]\npreset=pads\n[Server]\nport=" + QByteArray::number(port) +
                                      "\nwebport=" + QByteArray::number(webPort) +
                                      "\npresetsync=false\n[System]\noutput=nosound\ndeveloper=true\n");
        home.writeSample("pads/tone.wav");
        home.write("pads/preset.ini", "[Global]\ncolumns=3\nrows=2\n[button1x1]\naction=play\ndata=!tone.wav\n"
                                      "label=Kick\n[button2x1]\naction=play\ndata=!tone.wav\n");
        home.write("other/preset.ini", "");
        home.write("notapreset/readme.txt", "");
        server = std::make_unique<ServerProcess>(home.path());
        ASSERT_FALSE(server->waitForLineStartingWith("Listening on port ").isNull()) << server->rawOutput().constData();
    }

    static QString playLine(const QString& suffix)
    {
        return "sbuttons.play: action=play button=" + suffix +
               " data=!tone.wav volume=1 panning=0 backwards=false channelmode=free";
    }

    TestHome home;
    quint16 port = 0;
    quint16 webPort = 0;
    std::unique_ptr<ServerProcess> server;
};

TEST_F(PadSocket, APageGetsThePresetsTheGridAndTheLog)
{
    PadPageClient page(webPort);
    ASSERT_TRUE(page.connected());
    const QJsonObject presets = page.waitForType("presets");
    EXPECT_EQ(presets.value("presets").toArray(), QJsonArray({"other", "pads"}));
    EXPECT_EQ(presets.value("current").toString(), "pads");

    const QJsonObject grid = page.waitForType("grid");
    EXPECT_EQ(grid.value("across").toInt(), 3);
    EXPECT_EQ(grid.value("down").toInt(), 2);
    const QJsonArray rows = grid.value("rows").toArray();
    ASSERT_EQ(rows.size(), 2);
    QStringList shown;
    for (const QJsonValue& row : rows)
        for (const QJsonValue& pad : row.toArray())
            shown << QString::number(pad.toObject().value("button").toInt()) + ":" +
                         pad.toObject().value("label").toString() +
                         (pad.toObject().value("empty").toBool() ? "-" : "+");
    EXPECT_EQ(shown, QStringList({"1:Kick+", "2:tone+", "3:-", "4:-", "5:-", "6:-"}));

    // The start-up is in the history, with its stamps.
    const QJsonObject log = page.waitForType("log");
    const QJsonArray lines = log.value("lines").toArray();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().toString().endsWith("] Tambrix server is running!"));
    EXPECT_TRUE(lines.last().toString().endsWith("] Listening on port " + QString::number(port)));
}

// A binary message is a datagram: the same parser, the same handler, the same
// lines; every page (and only through the server) hears of every press.
TEST_F(PadSocket, BinaryMessagesAreDatagramsAndEveryPageSeesThePads)
{
    PadPageClient player(webPort);
    PadPageClient watcher(webPort);
    ASSERT_TRUE(player.connected());
    ASSERT_TRUE(watcher.connected());
    ASSERT_FALSE(watcher.waitForType("log").isEmpty());

    player.send(datagram({1, 2, 0}));
    EXPECT_TRUE(server->waitForLine(playLine("2x1"))) << server->rest().toStdString();
    EXPECT_FALSE(watcher.waitForPad(2, true).isEmpty());
    EXPECT_TRUE(watcher.waitForLog("] " + playLine("2x1")));

    // Another controller's press shows on the pages too.
    Controller phone;
    phone.send(port, datagram({1, 1, 0}));
    EXPECT_FALSE(player.waitForPad(1, true).isEmpty());
    phone.send(port, datagram({2, 1, 0}));
    EXPECT_FALSE(player.waitForPad(1, false).isEmpty());

    // A page that opens while a pad is held sees it held.
    PadPageClient late(webPort);
    ASSERT_TRUE(late.connected());
    EXPECT_FALSE(late.waitForPad(2, true).isEmpty());

    player.send(datagram({3}));
    const QString hello = server->waitForLineStartingWith("Client from ");
    EXPECT_TRUE(hello.startsWith("Client from ::ffff:127.0.0.1:")) << hello.toStdString();
    EXPECT_TRUE(hello.endsWith(" (web page) said 'hello'!")) << hello.toStdString();

    // A preset name goes through the same checks as from a datagram.
    player.send(presetChange("../pads"));
    EXPECT_TRUE(server->waitForLine("Recieved preset change request: ../pads"));
    player.send(presetChange("notapreset"));
    EXPECT_TRUE(server->waitForLine("Recieved preset change request: notapreset"));
    EXPECT_TRUE(server->waitForLine("Preset change refused: that preset does not exist (no preset.ini in its folder)"));
    EXPECT_EQ(home.storedPreset(), "pads");
}

// A browser opens a WebSocket for any site that asks, so only the pad page's
// own origin may play: a site in another tab of the musician's browser may not.
TEST_F(PadSocket, OnlyThePadPageItselfMayConnectFromABrowser)
{
    for (const QString& site : {QStringLiteral("http://evil.example"), QStringLiteral("http://127.0.0.1:8080"),
                                "https://127.0.0.1:" + QString::number(webPort), QStringLiteral("null")}) {
        PadPageClient intruder(webPort, site);
        EXPECT_TRUE(intruder.refused()) << site.toStdString();
        intruder.send(datagram({1, 1, 0}));
    }
    PadPageClient page(webPort, "http://localhost:" + QString::number(webPort));
    ASSERT_TRUE(page.connected());
    page.send(datagram({1, 2, 0}));
    EXPECT_TRUE(server->waitForLine(playLine("2x1"))) << server->rest().toStdString();
    // Nothing the refused sites sent was played before it.
    EXPECT_FALSE(server->rawOutput().contains(playLine("1x1").toUtf8())) << server->rest().toStdString();
}

// Text, junk frames, junk HTTP and paths outside the page: answered with an
// error or dropped, and the server plays on.
TEST_F(PadSocket, HostileInputIsDroppedAndTheServerGoesOn)
{
    PadPageClient page(webPort);
    ASSERT_TRUE(page.connected());
    page.sendText("{\"type\":\"press\",\"button\":1}");

    // A WebSocket handshake followed by a frame that breaks the protocol
    // (reserved bits and opcode set, unmasked), and a plain junk connection.
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, webPort + 1);
    ASSERT_TRUE(raw.waitForConnected(5000));
    raw.write("GET /?token=" + padPageToken(webPort).toLatin1() +
              " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    ASSERT_TRUE(raw.waitForReadyRead(5000));
    raw.readAll();
    raw.write(QByteArray("\x7f\xff\xff\xff\xff\xff\xff\xff\xff\xff", 10));
    raw.waitForDisconnected(5000);
    QTcpSocket junk;
    junk.connectToHost(QHostAddress::LocalHost, webPort + 1);
    ASSERT_TRUE(junk.waitForConnected(5000));
    junk.write(QByteArray(5000, '\x01'));
    junk.waitForBytesWritten(5000);

    const auto httpStatus = [&](const QByteArray& request) {
        QTcpSocket http;
        http.connectToHost(QHostAddress::LocalHost, webPort);
        if (!http.waitForConnected(5000))
            return QByteArray("no connection");
        http.write(request);
        QByteArray answer;
        while (!answer.contains("\r\n") && http.waitForReadyRead(5000))
            answer += http.readAll();
        return answer.left(answer.indexOf("\r\n"));
    };
    EXPECT_EQ(httpStatus("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"), "HTTP/1.1 200 OK");
    EXPECT_EQ(httpStatus("GET /../tambrix.ini HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").left(11), "HTTP/1.1 40");
    EXPECT_EQ(httpStatus("GET /pads/preset.ini HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(httpStatus("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3\r\n\r\nabc").left(11), "HTTP/1.1 40");
    EXPECT_EQ(httpStatus("NONSENSE\r\n\r\n").left(11), "HTTP/1.1 40");

    // Still there, and still playing from the page.
    page.send(datagram({1, 1, 0}));
    EXPECT_TRUE(server->waitForLine(playLine("1x1"))) << server->rest().toStdString();
    EXPECT_TRUE(server->running());
}

TEST(PadSocketPorts, WebportZeroIsOffAndAPortInUseIsSaid)
{
    const quint16 webPort = freeTcpPortPair();
    ASSERT_NE(webPort, 0);
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, webPort));
    for (const QByteArray& setting : {QByteArray("0"), QByteArray::number(webPort), QByteArray("banana")}) {
        SCOPED_TRACE(setting.constData());
        TestHome home;
        const quint16 port = freeUdpPort();
        home.write("tambrix.ini", "[Server]\nport=" + QByteArray::number(port) + "\nwebport=" + setting +
                                      "\n[System]\noutput=nosound\n");
        home.write("preset.ini", "");
        ServerProcess server(home.path());
        ASSERT_FALSE(server.waitForLineStartingWith("Listening on port ").isNull()) << server.rawOutput().constData();
        const QStringList pageLines =
            server.lines().filter("pad page") + server.lines().filter("Pad page") + server.lines().filter("webport");
        if (setting == "0")
            EXPECT_TRUE(pageLines.isEmpty()) << pageLines.join('\n').toStdString();
        else if (setting == "banana")
            EXPECT_EQ(pageLines,
                      QStringList{"Error: [Server] webport='banana' is not a port number from 0 to 65535; it is off"});
        else
            EXPECT_TRUE(pageLines.value(0).startsWith("Error: cannot serve the pad page on port " + setting + ": "))
                << pageLines.join('\n').toStdString();
    }
}

} // namespace

namespace {

// With landscape on, a group suffix names row x column, and its first number
// still runs across the page: the preset's rows lie across the screen.
TEST(PadSocketGrid, LandscapeTurnsTheGrid)
{
    TestHome home;
    const quint16 port = freeUdpPort();
    const quint16 webPort = freeTcpPortPair();
    ASSERT_NE(webPort, 0);
    home.write("tambrix.ini", "[Server]\nport=" + QByteArray::number(port) +
                                  "\nwebport=" + QByteArray::number(webPort) + "\n[System]\noutput=nosound\n");
    home.write("preset.ini", "[Global]\ncolumns=3\nrows=2\nlandscape=true\n"
                             "[button1x2]\nlabel=A\n[button2x1]\nlabel=B\n[button2x3]\nlabel=C\n");
    ServerProcess server(home.path());
    ASSERT_FALSE(server.waitForLineStartingWith("Listening on port ").isNull()) << server.rawOutput().constData();
    PadPageClient page(webPort);
    ASSERT_TRUE(page.connected());
    const QJsonObject grid = page.waitForType("grid");
    EXPECT_EQ(grid.value("across").toInt(), 2);
    EXPECT_EQ(grid.value("down").toInt(), 3);
    QStringList shown;
    for (const QJsonValue& row : grid.value("rows").toArray()) {
        QStringList line;
        for (const QJsonValue& pad : row.toArray())
            line << QString::number(pad.toObject().value("button").toInt()) + pad.toObject().value("label").toString();
        shown << line.join(' ');
    }
    // Button 2 is row 1, column 2: group 1x2, first column across, second row down.
    EXPECT_EQ(shown, QStringList({"1 4B", "2A 5", "3 6C"}));
}

} // namespace
