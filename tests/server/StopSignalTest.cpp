// SIGINT and SIGTERM sent to the real server while a sound rings, on SDL's
// disk output and on a real JACK server.
#include "JackServer.h"
#include "ServerProcess.h"
#include "TestHome.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/wait.h>

namespace {

using namespace std::chrono_literals;

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

struct StopCase
{
    const char* what;
    int signal;
    const char* output; // "auto" is SDL, here with its disk driver
};

void PrintTo(const StopCase& c, std::ostream* out)
{
    *out << c.what;
}

class StopSignal : public testing::TestWithParam<StopCase>
{
protected:
    // A looping pad, so that a sound is ringing when the signal comes.
    void writeHome(const char* output)
    {
        home.writeSample("p/tone.wav");
        home.write("p/preset.ini", "[Global]\ncolumns=1\nrows=1\n[button1x1]\naction=play\ndata=!tone.wav\nloop=on\n");
        home.write("tambrix.ini", "[Preset]\npreset=p\n[Server]\nport=" + QByteArray::number(port) +
                                      "\n[System]\noutput=" + output + "\n");
    }

    TestHome home;
    quint16 port = freeUdpPort();
    Controller controller;
};

TEST_P(StopSignal, EndsPromptlyByTheSignalAndLeavesTambrixIniAlone)
{
    const StopCase& c = GetParam();
    std::unique_ptr<JackServer> jack;
    if (QByteArray(c.output) == "jack") {
        jack = std::make_unique<JackServer>(256);
        ASSERT_TRUE(jack->running());
    }
    writeHome(c.output);
    const QByteArray iniBefore = fileBytes(home.path() + "tambrix.ini");

    ServerProcess server(home.path(), {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + home.path() + "out.raw"});
    ASSERT_TRUE(server.readUntil("Listening on port ")) << server.rawOutput().constData();
    ASSERT_FALSE(server.rawOutput().contains("error")) << server.rawOutput().constData();
    controller.send(port, datagram({1, 1, 0}));

    const auto sent = ServerProcess::Clock::now();
    server.sendSignal(c.signal);
    const std::optional<int> status = server.waitForEnd(5s);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(ServerProcess::Clock::now() - sent);
    ASSERT_TRUE(status.has_value()) << "still running 5 s after the signal";
    std::cout << "[ figure ] " << c.what << ": ended " << took.count() << " ms after the signal\n";

    ASSERT_TRUE(WIFSIGNALED(*status)) << "exit status " << WEXITSTATUS(*status);
    EXPECT_EQ(WTERMSIG(*status), c.signal);
    EXPECT_LT(took, 1000ms);
    const QByteArray name = c.signal == SIGINT ? "SIGINT" : "SIGTERM";
    EXPECT_TRUE(server.readUntil("] Stopping the server on " + name + "...\n", 1s)) << server.rawOutput().constData();
    EXPECT_FALSE(server.rawOutput().contains("Restarting")) << server.rawOutput().constData();
    EXPECT_EQ(fileBytes(home.path() + "tambrix.ini"), iniBefore);
}

INSTANTIATE_TEST_SUITE_P(Cases, StopSignal,
                         testing::Values(StopCase{"sdlSigint", SIGINT, "auto"}, StopCase{"sdlSigterm", SIGTERM, "auto"},
                                         StopCase{"jackSigint", SIGINT, "jack"},
                                         StopCase{"jackSigterm", SIGTERM, "jack"}),
                         [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.what); });

// A second stop signal while the server is stopping ends it at once, by that
// signal. The stop is held up here by a reader of the log that has stalled
// (the end waits a little for it); the second signal, another one, comes
// well inside that wait, so the signal the process ends by tells which path
// ended it.
TEST(StopSignalTwice, ASecondSignalWhileStoppingEndsAtOnce)
{
    TestHome home;
    const quint16 port = freeUdpPort();
    home.write("p/preset.ini", "");
    home.write("tambrix.ini",
               "[Preset]\npreset=p\n[Server]\nport=" + QByteArray::number(port) + "\n[System]\noutput=nosound\n");
    ServerProcess server(home.path());
    ASSERT_TRUE(server.readUntil("Listening on port ")) << server.rawOutput().constData();

    // Lines enough to fill the pipe and the log's buffer, nobody reading.
    Controller controller;
    const QByteArray name(4000, 'n');
    for (int i = 0; i < 2000; ++i) {
        controller.send(port, presetChange(name));
        if (i % 20 == 19)
            QThread::msleep(1);
    }
    QThread::msleep(200);

    server.sendSignal(SIGINT);
    QThread::msleep(50);
    server.sendSignal(SIGTERM);
    const std::optional<int> status = server.waitForEnd(5s);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), SIGTERM);
}

} // namespace
