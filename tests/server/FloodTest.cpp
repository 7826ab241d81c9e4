#include "LogLines.h"
#include "ServerProcess.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// What the system dropped for want of room on the UDP sockets bound to the
// port (the last column of /proc/net/udp and udp6).
long long systemDrops(quint16 port)
{
    long long drops = 0;
    for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local;
            fields >> slot >> local;
            const auto colon = local.rfind(':');
            if (colon == std::string::npos || std::stoul(local.substr(colon + 1), nullptr, 16) != port)
                continue;
            std::string word, last;
            while (fields >> word)
                last = word;
            drops += std::stoll(last);
        }
    }
    return drops;
}

// A held pad presses and releases far faster than the server can handle in
// developer mode, so that its own queue drops the oldest waiting. A press
// that is dropped leaves its release with nothing to stop: that release must
// not reach the sound (an error line for each) nor leave a sound behind.
TEST(Flood, ReleasesOfDroppedPressesStopNothingAndSayNothing)
{
    TestHome home;
    const quint16 port = freeUdpPort();
    home.write("tambrix.ini", "[Preset]\npreset=pads\n[Server]\nport=" + QByteArray::number(port) +
                                  "\npresetsync=false\n[System]\noutput=nosound\ndeveloper=true\n");
    home.writeSample("pads/tone.wav");
    home.write("pads/preset.ini", "[Global]\ncolumns=4\nrows=4\n[button1x1]\naction=play\ndata=!tone.wav\n"
                                  "loop=on\nstoppolicy=1\nchannelmode=reuse\n");
    ServerProcess server(home.path());
    ASSERT_FALSE(server.waitForLineStartingWith("Listening on port ").isNull()) << server.rawOutput().constData();
    const int from = server.lines().size();

    // Paced at about 200,000 datagrams a second, well within what the server
    // reads from its socket, well beyond what it handles; its lines are read
    // meanwhile so that its log drops none of them.
    Controller controller;
    const QByteArray press = datagram({1, 1, 0});
    const QByteArray release = datagram({2, 1, 0});
    const auto start = Clock::now();
    for (int chunk = 0; chunk < 2000; ++chunk) {
        for (int i = 0; i < 50; ++i) {
            controller.send(port, press);
            controller.send(port, release);
        }
        while (!server.nextLine(0ms).isNull()) {
        }
        std::this_thread::sleep_until(start + chunk * 500us);
    }
    // Done once a second passes without a line.
    const auto until = Clock::now() + 60s;
    while (!server.nextLine(1s).isNull() && Clock::now() < until) {
    }

    const QStringList log = server.lines().mid(from);
    ASSERT_GT(countStartingWith(log, "Caught up with the control datagrams: "), 0)
        << "the server kept up: nothing was dropped";
    EXPECT_EQ(countStartingWith(log, "("), 0) << "the server's log dropped lines";
    // A press the system itself dropped is unknown to the server: its release
    // may still stop a stopped channel.
    EXPECT_LE(countStartingWith(log, "FMOD error"), systemDrops(port))
        << log.filter("FMOD error").mid(0, 3).join('\n').toStdString();
    // The last word on the pad is a release: nothing is left sounding.
    const QStringList pad = log.filter("button=1x1");
    ASSERT_FALSE(pad.isEmpty());
    EXPECT_TRUE(pad.last().startsWith("sbuttons.stop: button=1x1")) << pad.last().toStdString();
}

} // namespace
