// A preset switch on the JACK output keeps the server's JACK client, its
// ports and the connections other programs made to them, when the output
// settings stay the same; with other settings the output is opened anew.
// The real server on a private JACK server, heard by a capture client.
#include "JackAudioCapture.h"
#include "JackMidiCapture.h"
#include "JackServer.h"
#include "ServerProcess.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <memory>
#include <sys/wait.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A client of the test's JACK server without ports, to look at the graph.
class GraphProbe
{
public:
    GraphProbe()
        : client_(jack_client_open("probe", JackNoStartServer, nullptr))
    { }
    ~GraphProbe()
    {
        if (client_)
            jack_client_close(client_);
    }
    GraphProbe(const GraphProbe&) = delete;
    GraphProbe& operator=(const GraphProbe&) = delete;

    bool open() const { return client_ != nullptr; }
    bool hasPort(const char* name) const { return jack_port_by_name(client_, name) != nullptr; }
    bool connected(const char* from, const char* to) const
    {
        const jack_port_t* port = jack_port_by_name(client_, from);
        return port && jack_port_connected_to(port, to);
    }
    // Waits until the port is there (or gone), at most for the timeout.
    bool waitForPort(const char* name, bool present, std::chrono::milliseconds timeout = 5s) const
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (hasPort(name) != present && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(5ms);
        return hasPort(name) == present;
    }

private:
    jack_client_t* client_;
};

QByteArray mainIni(quint16 port, const QByteArray& preset, const QByteArray& system)
{
    return "[Preset]\npreset=" + preset + "\n[Server]\nport=" + QByteArray::number(port) + "\nwebport=0\n[System]\n" +
           system;
}

const QByteArray jackOutput = "output=jack\nbufferlength=256\nnumbuffers=2\n";

class KeptOutput : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(jack.running());
        ASSERT_TRUE(probe.open());
        for (const char* preset : {"p1", "p2"}) {
            ASSERT_TRUE(home.makeSample(QString(preset) + "/tone.wav", 1.0));
            home.write(QString(preset) + "/preset.ini",
                       "[Global]\ncolumns=1\nrows=1\n[button1x1]\naction=play\ndata=!tone.wav\n");
        }
        home.write("tambrix.ini", mainIni(port, "p1", jackOutput));
        server = std::make_unique<ServerProcess>(home.path());
        ASSERT_FALSE(server->waitForLineStartingWith("Listening on port ").isNull()) << server->rawOutput().constData();
    }

    // Switches to p2 and waits until the new run listens.
    void switchToP2()
    {
        controller.send(port, presetChange("p2"));
        ASSERT_TRUE(server->waitForLine("Loading preset 'p2'")) << server->rawOutput().constData();
        ASSERT_FALSE(server->waitForLineStartingWith("Listening on port ").isNull()) << server->rawOutput().constData();
    }

    // Whether a press of pad 1 reaches the capture, connected or not by the
    // caller.
    bool pressIsHeard(JackAudioCapture& capture)
    {
        capture.take();
        controller.send(port, datagram({1, 1, 0}));
        const auto until = std::chrono::steady_clock::now() + 5s;
        float loudest = 0.0f;
        while (loudest < 0.05f && std::chrono::steady_clock::now() < until) {
            capture.waitForFrames(4800, 1s);
            for (const float sample : capture.take())
                loudest = std::max(loudest, std::fabs(sample));
        }
        return loudest >= 0.05f;
    }

    JackServer jack{256, 48000};
    GraphProbe probe;
    TestHome home;
    quint16 port = freeUdpPort();
    Controller controller;
    std::unique_ptr<ServerProcess> server;
};

TEST_F(KeptOutput, jackSameSettingsKeepTheClientItsPortsAndConnections)
{
    JackAudioCapture capture;
    ASSERT_TRUE(capture.connectFrom("tambrix:out_1", "tambrix:out_2"));
    ASSERT_TRUE(pressIsHeard(capture));

    switchToP2();
    // Not made again: a new client would have neither this name (the old
    // one's would still be taken while it closed) nor the connections.
    EXPECT_TRUE(probe.connected("tambrix:out_1", "capture:in_1"));
    EXPECT_TRUE(probe.connected("tambrix:out_2", "capture:in_2"));
    EXPECT_FALSE(probe.hasPort("tambrix-01:out_1"));
    EXPECT_TRUE(pressIsHeard(capture)) << "the new preset is not heard through the output kept";

    // And again, back to the first: a kept output can be kept once more.
    controller.send(port, presetChange("p1"));
    ASSERT_TRUE(server->waitForLine("Loading preset 'p1'"));
    ASSERT_FALSE(server->waitForLineStartingWith("Listening on port ").isNull());
    EXPECT_TRUE(probe.connected("tambrix:out_1", "capture:in_1"));
    EXPECT_TRUE(pressIsHeard(capture));
    EXPECT_TRUE(server->lines().filter("FMOD error").isEmpty()) << server->rawOutput().constData();
}

// Settings that the output was opened with changed in tambrix.ini before the
// switch: the output kept is closed and the one asked for opened.
TEST_F(KeptOutput, jackOtherSettingsOpenTheOutputAnew)
{
    struct Case
    {
        const char* what;
        QByteArray system;
        bool jackAfter;
    };
    const Case cases[] = {
        {"another buffer length", "output=jack\nbufferlength=128\nnumbuffers=2\n", true},
        {"more buffers", "output=jack\nbufferlength=256\nnumbuffers=4\n", true},
        {"another output", "output=nosound\n", false},
    };
    const char* presets[] = {"p2", "p1"};
    int turn = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JackAudioCapture capture(1 << 18, "capture-" + std::to_string(turn));
        const std::string in1 = "capture-" + std::to_string(turn) + ":in_1";
        if (probe.hasPort("tambrix:out_1")) {
            ASSERT_TRUE(capture.connectFrom("tambrix:out_1", "tambrix:out_2"));
        }

        const char* next = presets[turn++ % 2];
        home.write("tambrix.ini", mainIni(port, next, c.system));
        controller.send(port, presetChange(next));
        ASSERT_TRUE(server->waitForLine("Loading preset '" + QString(next) + "'")) << server->rawOutput().constData();
        ASSERT_FALSE(server->waitForLineStartingWith("Listening on port ").isNull()) << server->rawOutput().constData();
        if (!c.jackAfter) {
            EXPECT_TRUE(probe.waitForPort("tambrix:out_1", false)) << "the JACK client outlived its settings";
            controller.send(port, datagram({3}));
            EXPECT_TRUE(server->waitForLineStartingWith("Client from ").startsWith("Client from "));
            continue;
        }
        ASSERT_TRUE(probe.waitForPort("tambrix:out_1", true));
        EXPECT_FALSE(probe.connected("tambrix:out_1", in1.c_str())) << "the same client, not a new one";
        JackAudioCapture again(1 << 18, "again-" + std::to_string(turn));
        ASSERT_TRUE(again.connectFrom("tambrix:out_1", "tambrix:out_2"));
        EXPECT_TRUE(pressIsHeard(again));
    }
}

// A MIDI preset needs no audio output: the one kept goes with the switch to
// it, and a switch back opens one again.
TEST_F(KeptOutput, jackMidiPresetClosesTheAudioOutput)
{
    JackMidiCapture midi("midi-in", 1);
    ASSERT_TRUE(midi.running());
    home.write("m/preset.ini", "[Global]\nusemidi=true\ncolumns=1\nrows=1\n[button1x1]\nmidiplay=\"0x90,60,127\"\n");
    home.write("tambrix.ini", mainIni(port, "p1", jackOutput + "midiapi=jack\n"));
    controller.send(port, presetChange("m"));
    ASSERT_TRUE(server->waitForLine("Loading preset 'm'")) << server->rawOutput().constData();
    ASSERT_FALSE(server->waitForLineStartingWith("Listening on port ").isNull()) << server->rawOutput().constData();
    EXPECT_TRUE(probe.waitForPort("tambrix:out_1", false)) << "a silent audio client stayed for a MIDI preset";

    switchToP2();
    ASSERT_TRUE(probe.waitForPort("tambrix:out_1", true));
    JackAudioCapture capture;
    ASSERT_TRUE(capture.connectFrom("tambrix:out_1", "tambrix:out_2"));
    EXPECT_TRUE(pressIsHeard(capture));
}

// The JACK server ends just as a switch begins: the switch neither hangs
// nor ends the server, which goes on serving the new preset.
TEST_F(KeptOutput, jackServerLostDuringASwitchDoesNotHang)
{
    jack.kill();
    const auto sent = ServerProcess::Clock::now();
    switchToP2();
    EXPECT_LT(ServerProcess::Clock::now() - sent, 5s);
    controller.send(port, datagram({3}));
    EXPECT_TRUE(server->waitForLineStartingWith("Client from ").startsWith("Client from "))
        << server->rawOutput().constData();
    EXPECT_TRUE(server->running());
}

// Ctrl+C after a switch ends the server by the signal, promptly, and takes
// its JACK client (the one kept across the switch) out of the graph.
TEST_F(KeptOutput, jackStopAfterASwitchClosesTheOutput)
{
    switchToP2();
    ASSERT_TRUE(probe.hasPort("tambrix:out_1"));
    const auto sent = ServerProcess::Clock::now();
    server->sendSignal(SIGINT);
    const std::optional<int> status = server->waitForEnd(5s);
    ASSERT_TRUE(status.has_value());
    EXPECT_LT(ServerProcess::Clock::now() - sent, 1s);
    ASSERT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), SIGINT);
    EXPECT_TRUE(probe.waitForPort("tambrix:out_1", false));
}

} // namespace
