// Whoever reads the server's standard output can stall or go away; neither
// may stall or end the server.
#include "LogLines.h"
#include "ServerProcess.h"
#include "TestHome.h"

#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

namespace {

using namespace std::chrono_literals;

class ConsoleOutput : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name : {"p1", "p2"})
            home.write(QString(name) + "/preset.ini", "");
        home.write("tambrix.ini",
                   "[Preset]\npreset=p1\n[Server]\nport=" + QByteArray::number(port) + "\n[System]\noutput=nosound\n");
    }

    // A switch writes tambrix.ini from the event loop: seeing the new name
    // on disk shows that the loop still runs. Asked again now and then, since
    // a flood can make the socket drop the datagram.
    bool switchesTo(const QString& name)
    {
        const auto until = ServerProcess::Clock::now() + 10s;
        for (int i = 0; home.storedPreset() != name && ServerProcess::Clock::now() < until; ++i) {
            if (i % 25 == 0)
                controller.send(port, presetChange(name.toLatin1()));
            QThread::msleep(20);
        }
        return home.storedPreset() == name;
    }

    TestHome home;
    quint16 port = freeUdpPort();
    Controller controller;
};

TEST_F(ConsoleOutput, AReaderThatWentAwayDoesNotEndTheServer)
{
    ServerProcess server(home.path());
    ASSERT_TRUE(server.readUntil("Listening on port ")) << server.rawOutput().constData();
    server.closeReader();

    for (int i = 0; i < 10; ++i)
        controller.send(port, datagram({3}));
    EXPECT_TRUE(switchesTo("p2"));
    EXPECT_FALSE(server.waitForEnd(200ms).has_value()) << "the server ended";

    // Still the server's own end, by the signal asked for.
    server.sendSignal(SIGTERM);
    const std::optional<int> status = server.waitForEnd(5s);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), SIGTERM);
}

// Far more lines than a pipe and the log's own buffer hold, with nobody
// reading: the server goes on serving, the lines that did not fit are dropped
// whole and counted, and what arrives is in order. Each request for a preset
// with a long name that does not exist writes two lines, some 4 kB.
TEST_F(ConsoleOutput, AStalledReaderNeitherBlocksTheServerNorReordersLines)
{
    ServerProcess server(home.path());
    ASSERT_TRUE(server.readUntil("Listening on port ")) << server.rawOutput().constData();

    // 8 MB of lines in all: far past the 64 KiB of the pipe and the 1 MiB of
    // the log's buffer, even if the socket drops many of the datagrams.
    const QByteArray name(4000, 'n');
    for (int i = 0; i < 2000; ++i) {
        controller.send(port, presetChange(name));
        if (i % 20 == 19)
            QThread::msleep(1);
    }
    EXPECT_TRUE(switchesTo("p2"));

    // Read again; the switch's own lines came while the buffer was full, so
    // they are among the dropped. One more line once the reader caught up.
    server.readUntil("no such line", 1s);
    controller.send(port, datagram({4}));
    ASSERT_TRUE(server.readUntil("said 'bye'!\n", 10s)) << "no line after the reader caught up";

    const QStringList lines = unstamped(QString::fromUtf8(server.rawOutput())).split('\n', Qt::SkipEmptyParts);
    const QString request = "[T] Recieved preset change request: " + QString(name);
    const QString refusal = "[T] Preset change refused: that preset does not exist (no preset.ini in its folder)";
    const int first = lines.indexOf(request);
    const QStringList notes = lines.filter(" log lines were dropped: standard output did not keep up)");
    ASSERT_EQ(notes.size(), 1) << [&] {
        QStringList shown;
        for (const QString& line : lines)
            shown << line.left(120);
        return shown.join('\n').toStdString();
    }();
    const int note = lines.indexOf(notes.first());
    // In order: the start, request and refusal pairs as they fitted, then
    // the note for what was dropped, and the lines after it.
    ASSERT_GT(first, 0);
    EXPECT_EQ(lines.at(first - 1), "[T] Listening on port " + QString::number(port));
    for (int i = first; i < note; ++i)
        ASSERT_EQ(lines.at(i), (i - first) % 2 == 0 ? request : refusal) << "line " << i;
    EXPECT_TRUE(lines.last().endsWith(" said 'bye'!"));
    std::cout << "[ figure ] " << note - first << " lines kept, " << notes.first().toStdString() << "\n";
}

} // namespace
