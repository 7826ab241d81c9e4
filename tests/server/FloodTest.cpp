#include "LogLines.h"
#include "ServerProcess.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
    // A pad for each sender: each pad's presses and releases come in order.
    QByteArray preset = "[Global]\ncolumns=4\nrows=4\n";
    for (const char* pad : {"1x1", "2x1", "3x1"})
        preset +=
            QByteArray("[button") + pad + "]\naction=play\ndata=!tone.wav\nloop=on\nstoppolicy=1\nchannelmode=reuse\n";
    home.write("pads/preset.ini", preset);
    ServerProcess server(home.path());
    ASSERT_FALSE(server.waitForLineStartingWith("Listening on port ").isNull()) << server.rawOutput().constData();
    const int from = server.lines().size();

    // Three senders, each as fast as it can, outrun the server on any
    // machine; the system may drop some of them too. The server's lines are
    // read meanwhile so that its log drops none of them.
    std::atomic<int> sending{3};
    std::vector<std::thread> senders;
    for (int s = 0; s < 3; ++s)
        senders.emplace_back([port, &sending, s] {
            const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            const unsigned char press[] = {1, static_cast<unsigned char>(s + 1), 0};
            const unsigned char release[] = {2, static_cast<unsigned char>(s + 1), 0};
            for (int i = 0; i < 100000; ++i) {
                ::sendto(fd, press, sizeof press, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
                ::sendto(fd, release, sizeof release, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            }
            ::close(fd);
            --sending;
        });
    while (sending > 0)
        while (!server.nextLine(0ms).isNull()) {
        }
    for (std::thread& sender : senders)
        sender.join();
    // Done once a second passes without a line; then one press and its
    // release at a player's pace, which the system drops none of.
    const auto until = Clock::now() + 60s;
    while (!server.nextLine(1s).isNull() && Clock::now() < until) {
    }
    Controller controller;
    for (int pad = 1; pad <= 3; ++pad) {
        controller.send(port, datagram({1, pad, 0}));
        ASSERT_FALSE(server.waitForLineStartingWith("sbuttons.play: action=play button=").isNull());
        controller.send(port, datagram({2, pad, 0}));
        ASSERT_FALSE(server.waitForLineStartingWith("sbuttons.stop: button=").isNull());
    }

    const QStringList log = server.lines().mid(from);
    ASSERT_GT(countStartingWith(log, "Caught up with the control datagrams: "), 0)
        << "the server kept up: nothing was dropped";
    EXPECT_EQ(countStartingWith(log, "("), 0) << "the server's log dropped lines";
    // A press the system itself dropped is unknown to the server: its release
    // may still stop a stopped channel.
    EXPECT_LE(countStartingWith(log, "FMOD error"), systemDrops(port))
        << log.filter("FMOD error").mid(0, 3).join('\n').toStdString();
    // The last word on each pad is a release: nothing is left sounding.
    for (const QString pad : {"1x1", "2x1", "3x1"}) {
        const QStringList lines = log.filter("button=" + pad);
        ASSERT_FALSE(lines.isEmpty()) << pad.toStdString();
        EXPECT_TRUE(lines.last().startsWith("sbuttons.stop: button=" + pad)) << lines.last().toStdString();
    }
}

} // namespace
