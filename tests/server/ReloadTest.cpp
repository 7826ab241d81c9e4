// Reload on save, on the real server: a saved preset.ini and a replaced
// sample are read again while it runs, what plays goes on, nothing restarts.
#include "JackAudioCapture.h"
#include "JackServer.h"
#include "ServerProcess.h"
#include "SoxSample.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <string>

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
    EXPECT_FALSE(
        server.waitForLineStartingWith("Reloading the preset after a change of: " + folder + "hit.wav", 20s).isNull())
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

// A change outside the pad groups reads every pad again (on the worker that
// parsed the file): a [Keyword] that a pad's data names loads that pad
// from the new path, and the pad that does not name it is not loaded again.
TEST(ReloadOnSave, AChangedKeywordReloadsThePadsThatNameIt)
{
    TestHome home;
    const quint16 port = freeUdpPort();
    home.write("tambrix.ini", mainText(port, "nosound", true));
    for (const char* sample : {"p/loop.wav", "p/hit.wav", "p/other.wav"})
        home.writeSample(sample);
    const QByteArray keyworded = "[Keyword]\nkit=hit\n[Global]\ncolumns=2\nrows=1\n"
                                 "[button1x1]\naction=play\ndata=!loop.wav\n"
                                 "[button2x1]\naction=play\ndata=!%kit%.wav\n";
    home.write("p/preset.ini", keyworded);
    ServerProcess server(home.path());
    ASSERT_FALSE(server.waitForLineStartingWith("Listening on port ").isNull()) << server.rest().toStdString();
    QByteArray edited = keyworded;
    edited.replace("kit=hit", "kit=other");
    saveByRename(home, "p/preset.ini", edited);
    const QString folder = home.path() + "p" + QDir::separator();
    EXPECT_TRUE(server.waitForLine("Pre-loading sound: button=2x1 data=" + folder + "other.wav note=C-5", 20s))
        << server.rest().toStdString();
    EXPECT_EQ(server.lines().filter("Pre-loading sound: button=1x1 ").size(), 1);
}

// A grid of 65,025 written pads (one plays, the others only carry a label:
// the file weighs what a full kit does, and the start loads one sample)
// whose pad 1x1 plays the sample named.
QByteArray fullGrid(const QByteArray& sample)
{
    QByteArray text = "[Global]\ncolumns=255\nrows=255\n[button1x1]\naction=play\ndata=!" + sample + "\n";
    for (int button = 2; button <= 255 * 255; ++button)
        text += "[button" + QByteArray::number((button - 1) % 255 + 1) + "x" +
                QByteArray::number((button - 1) / 255 + 1) + "]\nlabel=pad\nnote=D-5\n";
    return text;
}

// A big preset is parsed while the pads play on: a press meanwhile plays
// the preset as it was, never a mix, and the presses go from one save to
// the next in order. A save that comes while the one before is parsed is
// what stays.
TEST(ReloadOnSave, ABigPresetSavedTwiceInARowPlaysTheOldUntilTheNewAndEndsOnTheLast)
{
    TestHome home;
    const quint16 port = freeUdpPort();
    // developer: every press is logged with the data it read.
    home.write("tambrix.ini", mainText(port, "nosound", true) + "developer=true\n");
    for (const char* sample : {"p/a.wav", "p/b.wav", "p/c.wav"})
        home.writeSample(sample);
    home.write("p/preset.ini", fullGrid("a.wav"));
    ServerProcess server(home.path());
    ASSERT_FALSE(server.waitForLineStartingWith("Listening on port ", 60s).isNull()) << server.rest().toStdString();

    saveByRename(home, "p/preset.ini", fullGrid("b.wav"));
    // Past the watcher's quiet wait (300 ms) after the first save, so most
    // likely while it is parsed: the second must win either way.
    QThread::msleep(350);
    saveByRename(home, "p/preset.ini", fullGrid("c.wav"));

    const QString last = "Pre-loading sound: button=1x1 data=" + home.path() + "p" + QDir::separator() + "c.wav ";
    Controller controller;
    QString played; // the sample of the last press, "a" to "c"
    bool done = false;
    for (const auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
        controller.send(port, datagram({1, 1, 0}));
        const QString line = server.waitForLineStartingWith("sbuttons.play: action=play button=1x1 data=!", 20s);
        ASSERT_FALSE(line.isNull()) << server.rest().toStdString();
        const QString now = line.mid(line.indexOf("data=!") + 6, 1);
        EXPECT_GE(now, played) << "a press went back to an older save: " << line.toStdString();
        played = now;
        if (done)
            break;
        done = !server.lines().filter(last).isEmpty();
    }
    EXPECT_TRUE(done) << server.lines().filter("reload", Qt::CaseInsensitive).join('\n').toStdString()
                      << server.lines().filter("button=1x1 data=").join('\n').toStdString();
    EXPECT_EQ(played, "c");
    EXPECT_EQ(server.lines().filter("Loading preset 'p'").size(), 1) << "no restart";
    EXPECT_TRUE(server.running());
}

// Whether freed memory goes back to the system at once. The address
// sanitizer holds freed blocks in a quarantine of its own, so a process
// built with it keeps what it let go: memory given back cannot be seen.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFreedMemoryReturns = false;
#else
constexpr bool kFreedMemoryReturns = true;
#endif

// Resident memory of a process in MiB (VmRSS), -1 when it cannot be read.
double residentMiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string word;
    while (status >> word)
        if (word == "VmRSS:") {
            long long kib = -1;
            status >> kib;
            return kib / 1024.0;
        }
    return -1;
}

// Makes a long sine at the given level with sox (a short one repeated, which
// sox writes far faster than it synthesises): `minutes` of 16-bit mono at
// 44.1 kHz is about 5 MiB a minute.
bool makeLongSine(const QString& path, int minutes, double level)
{
    const std::string piece = QFile::encodeName(path + ".piece.wav").toStdString();
    const bool made = runProgram({"sox", "-n", "-r", "44100", "-b", "16", "-c", "1", piece, "synth", "10", "sine",
                                  "440", "vol", std::to_string(level)}) == 0 &&
                      runProgram({"sox", piece, QFile::encodeName(path).toStdString(), "repeat",
                                  std::to_string(minutes * 6 - 1)}) == 0;
    std::remove(piece.c_str());
    return made;
}

// Presses and hellos go on while a reload runs: each round presses pad 2,
// sends a hello and waits for its answer. Until `doneLine` has come and one
// more hello was answered; the longest wait for a hello, and whether every
// press was answered (developer mode writes a line for each).
struct PlayedThrough
{
    bool done = false;
    std::chrono::milliseconds longestHello{0};
    int presses = 0;
    int pressesAnswered = 0;
};

PlayedThrough playThrough(ServerProcess& server, Controller& controller, quint16 port, const QString& doneLine,
                          std::chrono::seconds timeout)
{
    using Clock = std::chrono::steady_clock;
    const QString hello = "Client from ::ffff:127.0.0.1:" + QString::number(controller.port()) + " said 'hello'!";
    PlayedThrough played;
    const auto until = Clock::now() + timeout;
    while (Clock::now() < until) {
        const auto sent = Clock::now();
        controller.send(port, datagram({1, 2, 0}));
        ++played.presses;
        controller.send(port, datagram({3}));
        for (;;) {
            const QString line = server.nextLine(10s);
            if (line.isNull())
                return played;
            if (line.startsWith(doneLine))
                played.done = true;
            if (line.startsWith("sbuttons.play: action=play button=2x1 "))
                ++played.pressesAnswered;
            if (line == hello)
                break;
        }
        played.longestHello =
            std::max(played.longestHello, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent));
        if (played.done)
            break;
        QThread::msleep(5);
    }
    return played;
}

// A long sample saved over the one a ringing loop plays: it is decoded while
// the pads go on playing and every hello is answered at once; the loop rings
// on with the old sound until it is stopped, after which only one copy is
// held; the next press plays the new one. A copy that fails to decode then
// leaves that sound in place.
TEST(ReloadOnSave, ALongSampleDecodesWhileThePadsPlayAndTheOldCopyGoesOnceSilent_jack)
{
    JackServer jack(256, 48000);
    ASSERT_TRUE(jack.running());
    TestHome home;
    const quint16 port = freeUdpPort();
    home.write("tambrix.ini", "[Preset]\npreset=p\n[Server]\nwebport=0\nport=" + QByteArray::number(port) +
                                  "\n[System]\noutput=jack\ndeveloper=true\n");
    home.write("p/preset.ini", "[Global]\ncolumns=2\nrows=1\n"
                               "[button1x1]\naction=play\ndata=!long.wav\nloop=on\nstoppolicy=2\n"
                               "[button2x1]\naction=play\ndata=!hit.wav\nvolume=0\n");
    home.writeSample("p/hit.wav");
    // About 100 MiB each: 200 MiB of sound once decoded, which takes long
    // enough to decode that a server deaf meanwhile misses many hellos.
    const QString folder = home.path() + "p" + QDir::separator();
    constexpr int minutes = 20;
    ASSERT_TRUE(makeLongSine(folder + "long.wav", minutes, 0.05));
    ASSERT_EQ(runProgram({"sox", "-v", "10", QFile::encodeName(folder + "long.wav").toStdString(),
                          QFile::encodeName(folder + "loud.wav").toStdString()}),
              0);
    const double decodedMiB = minutes * 60 * 44100 * 4 / 1048576.0;

    ServerProcess server(home.path());
    ASSERT_FALSE(server.waitForLineStartingWith("Listening on port ", 60s).isNull()) << server.rest().toStdString();
    JackAudioCapture capture;
    ASSERT_TRUE(capture.connectFrom("tambrix:out_1", "tambrix:out_2"));
    Controller controller;
    const auto heardPeak = [&capture] {
        capture.take();
        EXPECT_TRUE(capture.waitForFrames(9600, 5s));
        return peakOf(capture.take());
    };
    controller.send(port, datagram({1, 1, 0})); // the loop, on until pressed again
    const float quietPeak = heardPeak();
    ASSERT_GT(quietPeak, 0.005f) << "the old sound plays";
    const double oneCopy = residentMiB(server.pid());

    ASSERT_EQ(std::rename(QFile::encodeName(folder + "loud.wav").constData(),
                          QFile::encodeName(folder + "long.wav").constData()),
              0);
    const PlayedThrough played =
        playThrough(server, controller, port, "Pre-loading sound: button=1x1 data=" + folder + "long.wav", 60s);
    ASSERT_TRUE(played.done) << server.rest().toStdString();
    EXPECT_LT(played.longestHello.count(), 250) << "the server was deaf while the sample decoded";
    EXPECT_EQ(played.pressesAnswered, played.presses) << "every press is played";
    EXPECT_GT(played.presses, 5) << "the decoding took a while";

    EXPECT_LT(heardPeak(), 2 * quietPeak) << "the ringing loop goes on with the sound it started with";
    EXPECT_GT(residentMiB(server.pid()), oneCopy + decodedMiB / 2) << "the old copy is kept while it rings";
    controller.send(port, datagram({1, 1, 0})); // stops the loop
    // Each press makes the server take in that the voice has ended.
    double resident = residentMiB(server.pid());
    for (int i = 0; kFreedMemoryReturns && i < 50 && resident >= oneCopy + decodedMiB / 2; ++i) {
        QThread::msleep(100);
        controller.send(port, datagram({1, 2, 0}));
        EXPECT_FALSE(server.waitForLineStartingWith("sbuttons.play: action=play button=2x1 ").isNull());
        resident = residentMiB(server.pid());
    }
    if (kFreedMemoryReturns) {
        EXPECT_LT(resident, oneCopy + decodedMiB / 2) << "the old copy was given back";
    }

    controller.send(port, datagram({1, 1, 0}));
    const float loudPeak = heardPeak();
    EXPECT_GT(loudPeak, 5 * quietPeak) << "the new sound plays";

    // A copy cut short does not decode: the pad plays on with what it had.
    ASSERT_GT(home.read("p/hit.wav").size(), 200);
    home.write("p/long.wav", home.read("p/hit.wav").left(200));
    EXPECT_FALSE(
        server.waitForLineStartingWith("Error: button=1x1 was not reloaded: '" + folder + "long.wav'", 20s).isNull())
        << server.rest().toStdString();
    EXPECT_GT(heardPeak(), 5 * quietPeak) << "the loop plays on";
    controller.send(port, datagram({1, 1, 0}));
    controller.send(port, datagram({1, 1, 0}));
    EXPECT_GT(heardPeak(), 5 * quietPeak) << "and a new press plays the sound that was kept";
    EXPECT_TRUE(server.running());
}

// A sample saved again while the copy saved before still decodes: the newest
// is what the pad ends with, and the memory of the one it superseded is not
// kept (whether that one was cut short or, on a quick machine, loaded first).
TEST(ReloadOnSave, ASampleSavedAgainWhileItDecodesEndsWithTheNewestAndKeepsNoOtherCopy)
{
    TestHome home;
    const quint16 port = freeUdpPort();
    home.write("tambrix.ini", "[Preset]\npreset=p\n[Server]\nwebport=0\nport=" + QByteArray::number(port) +
                                  "\n[System]\noutput=nosound\n");
    home.write("p/preset.ini", "[Global]\ncolumns=1\nrows=1\n[button1x1]\naction=play\ndata=!s.wav\n");
    home.writeSample("p/s.wav");
    const QString folder = home.path() + "p" + QDir::separator();
    constexpr int minutes = 20;
    ASSERT_TRUE(makeLongSine(folder + "long.wav", minutes, 0.05));
    const double decodedMiB = minutes * 60 * 44100 * 4 / 1048576.0;
    ServerProcess server(home.path());
    ASSERT_FALSE(server.waitForLineStartingWith("Listening on port ").isNull()) << server.rest().toStdString();
    const double before = residentMiB(server.pid());

    const QString reloading = "Reloading the preset after a change of: " + folder + "s.wav";
    const QString loaded = "Pre-loading sound: button=1x1 data=" + folder + "s.wav note=C-5";
    ASSERT_EQ(std::rename(QFile::encodeName(folder + "long.wav").constData(),
                          QFile::encodeName(folder + "s.wav").constData()),
              0);
    ASSERT_TRUE(server.waitForLine(reloading, 20s)) << server.rest().toStdString();
    // That line comes before the server looks at the sample: a save right
    // after it may be what the reload reads, and then nothing is superseded
    // and the later reload has nothing left to load. The memory the long
    // copy's decoding takes shows that the reload is at work on it.
    const auto decodeUntil = std::chrono::steady_clock::now() + 20s;
    while (residentMiB(server.pid()) < before + decodedMiB / 10 && std::chrono::steady_clock::now() < decodeUntil)
        QThread::msleep(5);
    ASSERT_GE(residentMiB(server.pid()), before + decodedMiB / 10) << "the long copy is being decoded";
    // A short sample again, saved as a new file renamed over it (in place,
    // the write would cut the file the decoder reads short).
    home.writeSample("p/short.wav");
    ASSERT_EQ(std::rename(QFile::encodeName(folder + "short.wav").constData(),
                          QFile::encodeName(folder + "s.wav").constData()),
              0);
    QStringList after;
    for (QString line = server.nextLine(20s); !line.isNull(); line = server.nextLine(15s)) {
        after << line;
        if (line == loaded && after.contains(reloading))
            break;
    }
    ASSERT_TRUE(after.contains(reloading)) << after.join('\n').toStdString();
    ASSERT_EQ(after.last(), loaded) << after.join('\n').toStdString();
    // Superseded while it decoded, the long copy never loads.
    if (after.indexOf(loaded) == after.size() - 1) {
        EXPECT_EQ(after.filter("Pre-loading sound").size(), 1);
    }
    // A superseded decode may still be finishing its chunk on a busy machine;
    // each press makes the server take in what the audio thread let go.
    Controller controller;
    double resident = residentMiB(server.pid());
    for (int i = 0; kFreedMemoryReturns && i < 50 && resident >= before + decodedMiB / 2; ++i) {
        controller.send(port, datagram({1, 1, 0}));
        QThread::msleep(100);
        resident = residentMiB(server.pid());
    }
    if (kFreedMemoryReturns) {
        EXPECT_LT(resident, before + decodedMiB / 2) << "no copy of the long sample is kept";
    }
    EXPECT_TRUE(server.running());
}

} // namespace

// Every pad of a 255 x 40 grid playing the sample named: a save where they
// all change loads 10,200 pads.
QByteArray everyPadPlays(const QByteArray& sample)
{
    QByteArray text = "[Global]\ncolumns=255\nrows=40\n";
    for (int button = 1; button <= 255 * 40; ++button)
        text += "[button" + QByteArray::number((button - 1) % 255 + 1) + "x" +
                QByteArray::number((button - 1) / 255 + 1) + "]\naction=play\ndata=!" + sample + "\n";
    return text;
}

// The pads of a big reload go in over many turns of the event loop: hellos
// are answered between its load lines, which keep the buttons' order, each
// pad once.
TEST(ReloadOnSave, ABigReloadIsServedBetweenItsPadsWhichLoadInOrder)
{
    TestHome home;
    const quint16 port = freeUdpPort();
    home.write("tambrix.ini", mainText(port, "nosound", true));
    home.writeSample("p/a.wav");
    home.writeSample("p/b.wav");
    home.write("p/preset.ini", everyPadPlays("a.wav"));
    ServerProcess server(home.path());
    ASSERT_FALSE(server.waitForLineStartingWith("Listening on port ", 60s).isNull()) << server.rest().toStdString();

    saveByRename(home, "p/preset.ini", everyPadPlays("b.wav"));
    const QString folder = home.path() + "p" + QDir::separator();
    Controller controller;
    const QString hello = "Client from ::ffff:127.0.0.1:" + QString::number(controller.port()) + " said 'hello'!";
    const QString prefix = "Pre-loading sound: button=";
    const QString lastLoad = prefix + "255x40 data=" + folder + "b.wav ";
    int previous = 0;
    bool helloAmidPads = false;
    bool done = false;
    for (const auto until = std::chrono::steady_clock::now() + 60s;
         !done && std::chrono::steady_clock::now() < until;) {
        controller.send(port, datagram({3}));
        for (QString line = server.nextLine(20s); line != hello; line = server.nextLine(20s)) {
            ASSERT_FALSE(line.isNull()) << server.rest().toStdString();
            ASSERT_FALSE(line.contains("log lines were dropped")) << "the test cannot tell the order";
            if (!line.startsWith(prefix))
                continue;
            const QString name = line.mid(prefix.size(), line.indexOf(' ', prefix.size()) - prefix.size());
            const int button = (name.section('x', 1, 1).toInt() - 1) * 255 + name.section('x', 0, 0).toInt();
            ASSERT_EQ(button, previous + 1) << line.toStdString();
            ASSERT_TRUE(line.startsWith(prefix + name + " data=" + folder + "b.wav ")) << line.toStdString();
            previous = button;
            done = line.startsWith(lastLoad);
        }
        // Answered after some of the pads were loaded and before the last.
        helloAmidPads = helloAmidPads || (previous > 0 && !done);
    }
    EXPECT_TRUE(done) << server.rest().toStdString();
    EXPECT_TRUE(helloAmidPads) << "the server answers while the pads go in";
    EXPECT_TRUE(server.running());
}
