// The demo home played by the real server: start tambrix-server on a fresh
// copy of it without a sound device, tap a pad with tambrix-send, read the
// server's log.

#include "ChildProcess.h"
#include "ServerProcess.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QString>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

int countOf(const std::string& text, const std::string& piece)
{
    int n = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

class DemoServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tambrix-demo-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        home_ = pattern;
        // Made the way the build makes build/demo/home, but afresh: that one is
        // played by hand (`make run`) and may have been switched to the MIDI
        // preset or edited since. The sources of the demo home lie beside the
        // tests folder.
        const fs::path source = fs::path(__FILE__).parent_path().parent_path().parent_path() / "demo" / "home";
        ASSERT_TRUE(fs::exists(source / "tambrix.ini")) << source;
        fs::copy(source, home_, fs::copy_options::recursive);
        const auto samples = runProcess({TAMBRIX_SAMPLES_BIN, (home_ / "drums" / "kit").string()});
        ASSERT_EQ(samples.exitStatus, 0) << samples.err;
        port_ = freeUdpPort();
        QSettings main(QString::fromStdString((home_ / "tambrix.ini").string()), QSettings::IniFormat);
        main.setValue("System/output", "nosound");
        main.setValue("System/developer", true);
        main.setValue("Server/port", port_);
        main.sync();
        ASSERT_EQ(main.status(), QSettings::NoError);
    }
    void TearDown() override { fs::remove_all(home_); }

    fs::path home_;
    std::uint16_t port_ = 0;
};

} // namespace

TEST_F(DemoServer, LoadsTheKitAndPlaysATappedPad)
{
    ASSERT_TRUE(fs::exists(TAMBRIX_SERVER_BIN)) << TAMBRIX_SERVER_BIN << " is not built";
    ServerProcess server(QString::fromStdString(home_.string()));
    const auto output = [&server] { return server.rawOutput().toStdString(); };
    ASSERT_FALSE(server.waitForLineStartingWith("Listening on port", 20s).isNull()) << output();
    EXPECT_NE(output().find("Loading preset 'drums'"), std::string::npos) << output();

    // Every one of the 14 sample pads of the drum preset loads without an error.
    EXPECT_EQ(countOf(output(), "Pre-loading sound: button="), 14) << output();
    EXPECT_EQ(output().find("FMOD error"), std::string::npos) << output();

    const auto tap = runProcess({TAMBRIX_SEND_BIN, "--port", std::to_string(port_), "tap", "1", "50"});
    ASSERT_EQ(tap.exitStatus, 0) << tap.err;
    EXPECT_FALSE(
        server.waitForLineStartingWith("sbuttons.play: action=play button=1x1 data=%kit%/kick.wav", 10s).isNull())
        << output();
    EXPECT_FALSE(server.waitForLineStartingWith("sbuttons.stop: button=1x1 stoppolicy=0 loop=off", 10s).isNull())
        << output();
    EXPECT_EQ(output().find("FMOD error"), std::string::npos) << output();
}

// A tapped pad's velocity and a pattern's accents reach the pads over real
// UDP, and only a velocity below full shows on the play line.
TEST_F(DemoServer, TheVelocitiesOfTapAndOfAccentsReachThePads)
{
    ServerProcess server(QString::fromStdString(home_.string()));
    ASSERT_FALSE(server.waitForLineStartingWith("Listening on port", 20s).isNull()) << server.rest().toStdString();
    const std::string port = std::to_string(port_);

    const auto tap = runProcess({TAMBRIX_SEND_BIN, "--port", port, "tap", "1", "20", "--velocity", "40"});
    ASSERT_EQ(tap.exitStatus, 0) << tap.err;
    const QString tapped = server.waitForLineStartingWith("sbuttons.play: action=play button=1x1 ", 10s);
    EXPECT_TRUE(tapped.endsWith(" channelmode=free velocity=40")) << tapped.toStdString();

    const auto play = runProcess({TAMBRIX_SEND_BIN, "--port", port, "play", "--bpm", "600", "2:90 2"});
    ASSERT_EQ(play.exitStatus, 0) << play.err;
    const QString accented = server.waitForLineStartingWith("sbuttons.play: action=play button=2x1 ", 10s);
    EXPECT_TRUE(accented.endsWith(" velocity=90")) << accented.toStdString();
    const QString plain = server.waitForLineStartingWith("sbuttons.play: action=play button=2x1 ", 10s);
    EXPECT_FALSE(plain.isNull()) << server.rest().toStdString();
    EXPECT_FALSE(plain.contains("velocity=")) << plain.toStdString();
}
