#include "ServerProcess.h"
#include "TestHome.h"

#include <QHostAddress>

#include <gtest/gtest.h>

#include <QThread>

#include <memory>

namespace {

// A sound preset in developer mode on a 16 x 17 grid, so that button 256 (16x16)
// lies inside it. Buttons 5, 7 and 256 play a sample; button 0 (0x1) is
// outside the grid and is only pressed, to see which number arrived.
class Protocol : public testing::Test
{
protected:
    void SetUp() override
    {
        port = freeUdpPort();
        home.write("tambrix.ini", "[Preset]\npreset=pads\n[Server]\nport=" + QByteArray::number(port) +
                                      "\npresetsync=false\n[System]\noutput=nosound\ndeveloper=true\n");
        home.writeSample("pads/tone.wav");
        QByteArray preset = "[Global]\ncolumns=16\nrows=17\n";
        for (const char* suffix : {"5x1", "7x1", "16x16", "0x1"})
            preset += QByteArray("[button") + suffix + "]\naction=play\ndata=!tone.wav\n";
        home.write("pads/preset.ini", preset);
        server = std::make_unique<ServerProcess>(home.path());
        ASSERT_FALSE(server->waitForLineStartingWith("Listening on port ").isNull()) << server->rawOutput().constData();
    }

    QString playLine(const QString& suffix) const
    {
        return "sbuttons.play: action=play button=" + suffix +
               " data=!tone.wav volume=1 panning=0 backwards=false channelmode=free";
    }

    QString hello() const
    {
        return "Client from " + clientAddress() + ":" + QString::number(controller.port()) + " said 'hello'!";
    }

    // The server listens on every address, IPv6 included, so an IPv4 sender
    // is reported in its IPv4-mapped IPv6 form.
    static QString clientAddress() { return QHostAddress(QHostAddress::LocalHost).toString().prepend("::ffff:"); }

    // Sends a hello and expects it to be the very next line: whatever was sent
    // before it wrote nothing more than what the caller already read.
    void expectNothingMoreUntilHello()
    {
        controller.send(port, datagram({3}));
        EXPECT_EQ(server->nextLine(), hello()) << server->rest().toStdString();
    }

    TestHome home;
    quint16 port = 0;
    Controller controller;
    std::unique_ptr<ServerProcess> server;
};

struct PressCase
{
    const char* what;
    QByteArray datagram;
    QString playedSuffix; // a press: the play line of this group suffix
    QString line = {};    // otherwise this line
};

void PrintTo(const PressCase& c, std::ostream* out)
{
    *out << c.what;
}

class ProtocolButtons
    : public Protocol
    , public testing::WithParamInterface<PressCase>
{ };

TEST_P(ProtocolButtons, HandsTheButtonNumberOn)
{
    const PressCase& c = GetParam();
    controller.send(port, c.datagram);
    EXPECT_TRUE(server->waitForLine(c.playedSuffix.isEmpty() ? c.line : playLine(c.playedSuffix)))
        << server->rawOutput().constData();
    expectNothingMoreUntilHello();
}

INSTANTIATE_TEST_SUITE_P(Cases, ProtocolButtons,
                         testing::Values(PressCase{"press5", datagram({1, 5, 0}), "5x1"},
                                         PressCase{"release5", datagram({2, 5, 0}), "",
                                                   "sbuttons.stop: button=5x1 stoppolicy=0 loop=off"},
                                         PressCase{"press256", datagram({1, 0, 1}), "16x16"},
                                         PressCase{"release65535", datagram({2, 0xFF, 0xFF}), "",
                                                   "sbuttons.stop: button=15x4096 stoppolicy=0 loop=off"},
                                         PressCase{"oneBytePressesButton0", datagram({1}), "0x1"},
                                         PressCase{"twoBytesSetTheLowByte", datagram({1, 7}), "7x1"},
                                         PressCase{"extraBytesIgnored", datagram({1, 5, 0, 2, 7, 0}), "5x1"}),
                         [](const testing::TestParamInfo<PressCase>& info) { return std::string(info.param.what); });

// Command 6 presses at the velocity its fourth byte says, and the play line
// shows it when it is below full; today's press stays at full velocity
// whatever follows its button.
TEST_F(Protocol, PressWithVelocityReachesThePlayLine)
{
    const struct
    {
        QByteArray datagram;
        QString line;
    } cases[] = {
        {datagram({6, 5, 0, 40}), playLine("5x1") + " velocity=40"},
        {datagram({6, 7, 0}), playLine("7x1")},
        {datagram({6, 5, 0, 0, 1, 2}), playLine("5x1") + " velocity=1"},
        {datagram({1, 7, 0, 40}), playLine("7x1")},
    };
    for (const auto& c : cases) {
        controller.send(port, c.datagram);
        EXPECT_EQ(server->nextLine(), c.line) << c.datagram.toHex().constData();
    }
    expectNothingMoreUntilHello();
}

TEST_F(Protocol, OtherCommandsAreSilent)
{
    // 6 is the press with velocity (PressWithVelocityReachesThePlayLine
    // above) and 7 a recording's start or end, but only with the byte 1 or
    // 0 (tests/server/RecordingTest.cpp); everything else means nothing.
    for (int command : {0, 7, 42, 127, 128, 255})
        controller.send(port, datagram({command, 5, 0}));
    controller.send(port, QByteArray());
    expectNothingMoreUntilHello();
}

TEST_F(Protocol, HelloAndByeNameTheSender)
{
    controller.send(port, datagram({3}));
    EXPECT_EQ(server->nextLine(), hello());
    controller.send(port, datagram({4, 1, 2, 3}));
    EXPECT_EQ(server->nextLine(),
              "Client from " + clientAddress() + ":" + QString::number(controller.port()) + " said 'bye'!");
}

struct NameCase
{
    const char* what;
    QByteArray datagram;
    QString logged;
    QString stored;
};

void PrintTo(const NameCase& c, std::ostream* out)
{
    *out << c.what;
}

class ProtocolPresetNames
    : public Protocol
    , public testing::WithParamInterface<NameCase>
{ };

// presetsync is off here, so the name is only stored: the running server goes
// on and the file gets the name. Only a preset that exists is stored, so each
// name gets its folder.
TEST_P(ProtocolPresetNames, LogsTheNameEscapedAndStoresItAsReceived)
{
    home.write(GetParam().stored + "/preset.ini", "");
    controller.send(port, GetParam().datagram);
    EXPECT_EQ(server->nextLine(), "Recieved preset change request: " + GetParam().logged);
    expectNothingMoreUntilHello();

    const auto until = ServerProcess::Clock::now() + ServerProcess::deadline;
    while (home.storedPreset() != GetParam().stored && ServerProcess::Clock::now() < until)
        QThread::msleep(50);
    EXPECT_EQ(home.storedPreset(), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProtocolPresetNames,
                         testing::Values(NameCase{"plain", presetChange("drums"), "drums", "drums"},
                                         NameCase{"latin1Byte", presetChange("caf\xe9"), QString::fromUtf8("caf\u00e9"),
                                                  QString::fromUtf8("caf\u00e9")},
                                         NameCase{"lineFeedEscaped", presetChange("x\n[00:00:00] Restarting..."),
                                                  "x\\x0a[00:00:00] Restarting...", "x\n[00:00:00] Restarting..."},
                                         NameCase{"backslashEscaped", presetChange("a\\b"), "a\\\\b", "a\\b"},
                                         NameCase{"announcesMoreThanItCarries", datagram({5, 0xFF, 0xFF, 'a', 'b'}),
                                                  "ab", "ab"}),
                         [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.what); });

} // namespace
