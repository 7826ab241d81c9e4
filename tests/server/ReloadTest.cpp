// Reload on save, on the real server: a saved preset.ini and a replaced
// sample are read again while it runs, what plays goes on, nothing restarts.
#include "JackAudioCapture.h"
#include "JackServer.h"
#include "ServerProcess.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace std::chrono_literals;

const QByteArray presetText = "[Global]\ncolumns=2\nrows=1\n"
                              "[button1x1]\naction=play\ndata=!loop.wav\nloop=on\nstoppolicy=2\n"
                              "[button2x1]\naction=play\ndata=!hit.wav\n";

QByteArray mainText(quint16 port, const char* output, bool autoreload)
{
    return "[Preset]\npreset=p\n[Server]\nport=" + QByteArray::number(port) + "\n[System]\noutput=" + output +
           "\nautoreload=" + (autoreload ? "true" : "false") + "\n";
}

// Saves as editors that write a new file and rename it over the old one do.
void saveByRename(const TestHome& home, const QString& relativePath, const QByteArray& text)
{
    home.write(relativePath + ".new", text);
    const QString path = home.path() + relativePath;
    ASSERT_EQ(std::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()), 0);
}

float peakOf(const std::vector<float>& frames)
{
    float peak = 0;
    for (float v : frames)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

TEST(ReloadOnSave, ASavedPresetAndAReplacedSampleReloadWhileALoopPlaysOn_jack)
{
    JackServer jack(256, 48000);
    ASSERT_TRUE(jack.running());
    TestHome home;
    const quint16 port = freeUdpPort();
    home.write("tambrix.ini", mainText(port, "jack", true));
    home.write("p/preset.ini", presetText);
    home.writeSample("p/loop.wav");
    home.writeSample("p/hit.wav");

    ServerProcess server(home.path());
    ASSERT_FALSE(server.waitForLineStartingWith("Listening on port ").isNull()) << server.rest().toStdString();
    JackAudioCapture capture;
    ASSERT_TRUE(capture.connectFrom("tambrix:out_1", "tambrix:out_2"));
    Controller controller;
    controller.send(port, datagram({1, 1, 0})); // the loop, a toggle: on until pressed again
    ASSERT_TRUE(capture.waitForFrames(4800, 5s));
    capture.take();
    ASSERT_TRUE(capture.waitForFrames(4800, 5s));
    EXPECT_GT(peakOf(capture.take()), 0.01f) << "the loop plays";

    // A changed note on the second pad, saved by a rename.
    QByteArray edited = presetText;
    edited.replace("data=!hit.wav\n", "data=!hit.wav\nnote=D-5\n");
    saveByRename(home, "p/preset.ini", edited);
    const QString folder = home.path() + "p" + QDir::separator();
    EXPECT_FALSE(server.waitForLineStartingWith("Reloading the preset after a change of: " + folder + "preset.ini", 20s)
                     .isNull())
        << server.rest().toStdString();
    EXPECT_TRUE(server.waitForLine("Pre-loading sound: button=2x1 data=" + folder + "hit.wav note=D-5", 2s));

    // The sample replaced in place: that pad alone is loaded again.
    home.write("p/hit.wav", home.read("p/loop.wav") + QByteArray(64, '\0'));
    EXPECT_FALSE(server.waitForLineStartingWith("Reloading the preset after a change of: " + folder + "hit.wav", 20s)
                     .isNull())
        << server.rest().toStdString();
    EXPECT_TRUE(server.waitForLine("Pre-loading sound: button=2x1 data=" + folder + "hit.wav note=D-5", 2s));

    // The loop never stopped, and the pad that was not changed was not loaded again.
    capture.take();
    ASSERT_TRUE(capture.waitForFrames(4800, 5s));
    EXPECT_GT(peakOf(capture.take()), 0.01f) << "the loop plays on after the reloads";
    EXPECT_EQ(server.lines().filter("Pre-loading sound: button=1x1 ").size(), 1);
    EXPECT_EQ(server.lines().filter("Loading preset 'p'").size(), 1) << "no restart";
    EXPECT_TRUE(server.running());
}

// An editor that empties the file and writes it in pieces: the reload waits
// for the writing to stop (how often it ran depends on the machine's pace;
// what counts is that the finished file is what stays). And a sample that was missing when the server started is
// loaded once it is put in place.
TEST(ReloadOnSave, AWriteInPiecesReloadsOnceAndAMissingSampleLoadsWhenItComes)
{
    TestHome home;
    const quint16 port = freeUdpPort();
    home.write("tambrix.ini", mainText(port, "nosound", true));
    home.write("p/preset.ini", presetText);
    home.writeSample("p/loop.wav");
    ServerProcess server(home.path());
    ASSERT_FALSE(server.waitForLineStartingWith("Listening on port ").isNull()) << server.rest().toStdString();
    const QString folder = home.path() + "p" + QDir::separator();
    ASSERT_TRUE(server.lines().contains("Error: button=2x1 has no sound: '" + folder +
                                        "hit.wav' could not be loaded: File not found. (the pad stays silent)"))
        << server.lines().join('\n').toStdString();

    QByteArray edited = presetText;
    edited.replace("data=!loop.wav\n", "data=!loop.wav\nnote=D-5\n");
    {
        QFile file(home.path() + "p/preset.ini");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.flush();
        QThread::msleep(100);
        for (int i = 0; i < edited.size(); i += 16) {
            file.write(edited.mid(i, 16));
            file.flush();
            QThread::msleep(10);
        }
    }
    EXPECT_TRUE(server.waitForLine("Pre-loading sound: button=1x1 data=" + folder + "loop.wav note=D-5", 20s))
        << server.rest().toStdString();
    EXPECT_EQ(server.lines().filter("Loading preset 'p'").size(), 1) << "no restart";

    home.writeSample("p/hit.wav");
    EXPECT_TRUE(server.waitForLine("Pre-loading sound: button=2x1 data=" + folder + "hit.wav note=C-5", 20s))
        << server.rest().toStdString();
    EXPECT_TRUE(server.lines().filter("has no sound").size() == 1) << "the second load succeeded";
}

TEST(ReloadOnSave, AutoreloadFalseLeavesTheSettingsAsStarted)
{
    TestHome home;
    const quint16 port = freeUdpPort();
    home.write("tambrix.ini", mainText(port, "nosound", false));
    home.write("p/preset.ini", presetText);
    home.writeSample("p/loop.wav");
    home.writeSample("p/hit.wav");
    ServerProcess server(home.path());
    ASSERT_FALSE(server.waitForLineStartingWith("Listening on port ").isNull()) << server.rest().toStdString();
    QByteArray edited = presetText;
    edited.replace("data=!hit.wav\n", "data=!hit.wav\nnote=D-5\n");
    home.write("p/preset.ini", edited);
    EXPECT_TRUE(server.waitForLineStartingWith("Reloading the preset", 1500ms).isNull());
    EXPECT_TRUE(server.lines().filter("note=D-5").isEmpty());
}

} // namespace
