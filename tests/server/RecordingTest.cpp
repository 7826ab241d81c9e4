// Recording the set on the real server (silent output): how a take ends, and
// what is said when it cannot be made. That the file holds what was heard is
// shown on JACK (tests/sound/StageServerTest.cpp).
#include "ServerProcess.h"
#include "TestHome.h"

#include <QFile>
#include <QThread>

#include <sndfile.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

const QByteArray recordOn = datagram({7, 1});
const QByteArray recordOff = datagram({7, 0});

class Recording : public testing::Test
{
protected:
    void startServer(const QByteArray& systemKeys)
    {
        home.writeSample("p/tone.wav");
        home.write("p/preset.ini", "[Global]\ncolumns=1\nrows=1\n[button1x1]\naction=play\ndata=!tone.wav\nloop=on\n");
        home.write("q/preset.ini", "[Global]\ncolumns=1\nrows=1\n");
        home.write("tambrix.ini", "[Preset]\npreset=p\n[Server]\nport=" + QByteArray::number(port) +
                                      "\nwebport=0\n[System]\noutput=nosound\n" + systemKeys);
        server = std::make_unique<ServerProcess>(home.path());
        ASSERT_FALSE(server->waitForLineStartingWith("Listening on port ").isNull()) << server->rest().toStdString();
    }

    // The file the take goes to, from the line that starts it.
    QString startTake()
    {
        controller.send(port, recordOn);
        const QString line = server->waitForLineStartingWith("Recording to ");
        return line.isNull() ? QString() : line.mid(QString("Recording to ").size());
    }

    TestHome home;
    quint16 port = freeUdpPort();
    Controller controller;
    std::unique_ptr<ServerProcess> server;
};

long long framesIn(const QString& path, int& format)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return -1;
    sf_close(file);
    format = info.format & SF_FORMAT_TYPEMASK;
    return info.frames;
}

TEST_F(Recording, EveryEndOfTheRunEndsTheTakeAsAValidFile)
{
    const struct
    {
        const char* name;
        std::function<void()> end;
    } cases[] = {
        {"stopped", [this] { controller.send(port, recordOff); }},
        {"preset switch", [this] { controller.send(port, presetChange("q")); }},
        {"Ctrl+C", [this] { server->sendSignal(SIGINT); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        home.write("tambrix.ini", ""); // written anew by startServer
        startServer("");
        const QString path = startTake();
        ASSERT_FALSE(path.isNull()) << server->rest().toStdString();
        EXPECT_TRUE(path.startsWith(home.path() + "recordings/")) << path.toStdString();
        controller.send(port, datagram({1, 1, 0}));
        QThread::msleep(400);
        c.end();
        const QString ended = server->waitForLineStartingWith("Recording ended: " + path + " (");
        ASSERT_FALSE(ended.isNull()) << server->rest().toStdString();
        int format = 0;
        const long long frames = framesIn(path, format);
        EXPECT_EQ(format, SF_FORMAT_FLAC);
        EXPECT_GT(frames, 48000 * 3 / 10) << ended.toStdString();
        EXPECT_LT(frames, 48000 * 3) << ended.toStdString();
        server.reset();
    }
}

TEST_F(Recording, WavByTheKeyAndEveryMistakeSaidWhilePlayingGoesOn)
{
    home.write("blocked", "a file where the folder should be");
    startServer("recorddir=blocked/takes\ndeveloper=true\n");
    controller.send(port, recordOff);
    EXPECT_EQ(server->nextLine(), "Not recording");
    controller.send(port, recordOn);
    EXPECT_EQ(server->nextLine(), "Error: cannot record: the folder " + home.path() + "blocked/takes cannot be made");
    // Still playing.
    controller.send(port, datagram({1, 1, 0}));
    EXPECT_TRUE(server->nextLine().startsWith("sbuttons.play: ")) << server->rest().toStdString();
    server.reset();

    startServer("recorddir=" + home.path().toUtf8() + "wav\nrecordformat=wav\n");
    const QString path = startTake();
    EXPECT_TRUE(path.endsWith(".wav")) << path.toStdString();
    controller.send(port, recordOn);
    EXPECT_EQ(server->nextLine(), "Already recording to " + path);
    // Long enough for whole blocks to reach the file: a take is written a
    // block at a time.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    controller.send(port, recordOff);
    EXPECT_FALSE(server->waitForLineStartingWith("Recording ended: " + path).isNull()) << server->rest().toStdString();
    int format = 0;
    EXPECT_GT(framesIn(path, format), 0);
    EXPECT_EQ(format, SF_FORMAT_WAV);
    server.reset();

    startServer("recordformat=mp3\n");
    controller.send(port, recordOn);
    EXPECT_EQ(server->nextLine(), "Error: [System] recordformat='mp3' is not flac or wav; recording FLAC");
    EXPECT_TRUE(server->nextLine().endsWith(".flac")) << server->rest().toStdString();
}

// A flood of presses (20,000 a second for a second, each a new voice of a
// looped pad) keeps the audio thread and the event loop busy; the writer of
// the take must keep up all the same.
TEST_F(Recording, AFloodOfPressesDropsNoBlock)
{
    startServer("");
    const QString path = startTake();
    ASSERT_FALSE(path.isNull()) << server->rest().toStdString();
    const auto start = std::chrono::steady_clock::now();
    for (int ms = 0; ms < 1000; ++ms) {
        for (int i = 0; i < 20; ++i)
            controller.send(port, datagram({1, 1, 0}));
        std::this_thread::sleep_until(start + std::chrono::milliseconds(ms + 1));
    }
    controller.send(port, recordOff);
    const QString ended = server->waitForLineStartingWith("Recording ended: " + path + " (", 20s);
    ASSERT_FALSE(ended.isNull()) << server->rest().toStdString();
    for (const QString& line : server->lines())
        EXPECT_FALSE(line.contains("blocks") && line.contains("missing")) << line.toStdString();
    int format = 0;
    // The take holds the flood: most of its second (the nosound output's own
    // clock lags a little on a machine that runs the whole suite at once;
    // a dropped block would have been said above).
    EXPECT_GT(framesIn(path, format), 48000 / 2) << ended.toStdString();
}

} // namespace
