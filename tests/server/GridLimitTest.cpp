// Grids a controller can address: the real server refuses a preset of more
// pads than a 16-bit button number reaches, at start, after a switch and on
// a save while it runs, and a big grid that is allowed costs a reload no
// more than its pads do.
#include "ServerProcess.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using namespace std::chrono_literals;

QByteArray mainIni(quint16 port, const QByteArray& preset)
{
    return "[Preset]\npreset=" + preset + "\n[Server]\nport=" + QByteArray::number(port) +
           "\n[System]\noutput=nosound\ndeveloper=true\n";
}

QByteArray gridPreset(const QByteArray& columns, const QByteArray& rows, const QByteArray& pads = "")
{
    return "[Global]\ncolumns=" + columns + "\nrows=" + rows + "\n" + pads;
}

QString hello(const Controller& controller)
{
    return "Client from ::ffff:127.0.0.1:" + QString::number(controller.port()) + " said 'hello'!";
}

struct StartCase
{
    const char* columns;
    const char* rows;
    const char* refusal; // the rest of the error line; empty: the preset starts
};

class GridAtStart : public testing::TestWithParam<StartCase>
{ };

TEST_P(GridAtStart, IsRefusedBeyondTheLimit)
{
    const StartCase& c = GetParam();
    TestHome home;
    const quint16 port = freeUdpPort();
    home.write("tambrix.ini", mainIni(port, "p"));
    home.write("p/preset.ini", gridPreset(c.columns, c.rows));
    ServerProcess server(home.path());
    if (!*c.refusal) {
        EXPECT_FALSE(server.waitForLineStartingWith("Listening on port ").isNull()) << server.rest().toStdString();
        return;
    }
    EXPECT_TRUE(server.waitForLine(QStringLiteral("Error: Preset 'p' cannot be played: it has a grid of ") +
                                   QString::fromUtf8(c.refusal) +
                                   QStringLiteral(" pads, more than the 65535 a controller can address!")))
        << server.rest().toStdString();
    EXPECT_EQ(server.waitForExit(), 1);
    EXPECT_TRUE(server.lines().filter("Listening on port").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(ServerGrid, GridAtStart,
                         testing::Values(StartCase{"4", "4000000", "4 columns x 4000000 rows = 16000000"},
                                         // The product overflows 32 bits.
                                         StartCase{"46341", "46341", "46341 columns x 46341 rows = 2147488281"},
                                         StartCase{"65536", "1", "65536 columns x 1 rows = 65536"},
                                         StartCase{"255", "257", ""}, StartCase{"100000", "0", ""}));

TEST(ServerGrid, ASwitchToAGridBeyondTheLimitGoesBack)
{
    TestHome home;
    const quint16 port = freeUdpPort();
    home.write("tambrix.ini", mainIni(port, "small"));
    home.write("small/preset.ini", gridPreset("4", "4"));
    home.write("big/preset.ini", gridPreset("4", "4000000"));
    ServerProcess server(home.path());
    ASSERT_FALSE(server.waitForLineStartingWith("Listening on port ").isNull()) << server.rest().toStdString();
    Controller controller;
    controller.send(port, presetChange("big"));
    EXPECT_TRUE(server.waitForLine("Preset 'big' cannot start; going back to preset 'small', which played before"))
        << server.rest().toStdString();
    EXPECT_FALSE(server.waitForLineStartingWith("Listening on port ").isNull()) << server.rest().toStdString();
    EXPECT_EQ(home.storedPreset(), "small");
}

class GridOnSave : public testing::Test
{
protected:
    void SetUp() override
    {
        home.write("tambrix.ini", mainIni(port, "p"));
        home.writeSample("p/a.wav");
        home.write("p/preset.ini", gridPreset("4", "4", pads));
        server = std::make_unique<ServerProcess>(home.path());
        ASSERT_FALSE(server->waitForLineStartingWith("Listening on port ").isNull()) << server->rest().toStdString();
        // Answered once the event loop runs, and so once the preset is watched.
        expectHelloAnswered();
    }

    // Saved by a rename, as most editors save.
    void save(const QByteArray& text) const
    {
        home.write("p/preset.ini.new", text);
        const QByteArray path = QFile::encodeName(home.path() + "p/preset.ini");
        ASSERT_EQ(std::rename(path + ".new", path), 0);
    }

    // The event loop answers within a second: a walk over every cell of a
    // grid of millions held it for many seconds.
    void expectHelloAnswered()
    {
        controller.send(port, datagram({3}));
        EXPECT_TRUE(server->waitForLine(hello(controller), 1s)) << server->rest().toStdString();
    }

    const QByteArray pads = "[button1x1]\naction=play\ndata=!a.wav\n";
    TestHome home;
    quint16 port = freeUdpPort();
    Controller controller;
    std::unique_ptr<ServerProcess> server;
};

TEST_F(GridOnSave, FourMillionRowsAreRefusedAndThePresetPlaysOn)
{
    save(gridPreset("4", "4000000", pads + "[button2x1]\naction=play\ndata=!a.wav\n"));
    EXPECT_TRUE(server->waitForLine("Error: Preset 'p' was not reloaded: it has a grid of 4 columns x 4000000 rows = "
                                    "16000000 pads, more than the 65535 a controller can address; it plays on as "
                                    "it was",
                                    5s))
        << server->rest().toStdString();
    expectHelloAnswered();
    // The settings read before stay: the pad the refused save added does
    // nothing (no line), the one of the old preset plays.
    controller.send(port, datagram({1, 2, 0}));
    controller.send(port, datagram({1, 1, 0}));
    EXPECT_EQ(server->nextLine(), "sbuttons.play: action=play button=1x1 data=!a.wav volume=1 panning=0 "
                                  "backwards=false channelmode=free")
        << server->rest().toStdString();
    EXPECT_TRUE(server->lines().filter("Reloading the preset").isEmpty());
}

TEST_F(GridOnSave, A255By255GridWithPadsInItsCornersReloadsPromptly)
{
    save(gridPreset("255", "255", pads + "[button255x255]\naction=play\ndata=!a.wav\n"));
    const QString folder = home.path() + "p" + QDir::separator();
    EXPECT_TRUE(server->waitForLine("Pre-loading sound: button=255x255 data=" + folder + "a.wav note=C-5", 5s))
        << server->rest().toStdString();
    expectHelloAnswered();
    controller.send(port, datagram({1, 0x01, 0xFE})); // button 65025, the last of the grid
    EXPECT_FALSE(server->waitForLineStartingWith("sbuttons.play: action=play button=255x255").isNull())
        << server->rest().toStdString();
}

} // namespace
