#include "AudioAnalysis.h"
#include "AudioCapture.h"
#include "JackServer.h"
#include "ServerProcess.h"
#include "TestHome.h"

#include <QFile>
#include <QProcess>
#include <QThread>

#include <sndfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

// The real tambrix-server on the JACK output while its JACK server is killed
// and started again underneath it: what its log says, that it goes on
// handling presses, and that it is heard again afterwards.

namespace {

using namespace std::chrono_literals;

const QString lostLine = "Audio output lost! Pads are silent until it is back; trying to reconnect every second.";
const QString foundLine = "Audio output found again: reconnected, pads are heard again.";

std::unique_ptr<JackServer> startJack()
{
    const auto started = std::chrono::steady_clock::now();
    do {
        auto server = std::make_unique<JackServer>(256, 48000);
        if (server->running())
            return server;
        std::this_thread::sleep_for(200ms);
    } while (std::chrono::steady_clock::now() - started < 20s);
    return nullptr;
}

// Frames heard from the first moment on, until `count` more came.
StereoAudio listen(AudioCapture& capture, size_t from, size_t count)
{
    const auto started = std::chrono::steady_clock::now();
    while (capture.frames() < from + count && std::chrono::steady_clock::now() - started < 10s)
        std::this_thread::sleep_for(5ms);
    return capture.take();
}

// Whether a press of pad 1 is heard at the server's JACK ports.
bool pressIsHeard(Controller& controller, quint16 port)
{
    const std::unique_ptr<AudioCapture> capture = makeJackCapture("tambrix:out_1", "tambrix:out_2");
    // Press only once the capture records: its ports are connected some
    // cycles after it is made, and a press before that would go unheard.
    if (!capture)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (capture->frames() < 480) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const size_t from = capture->frames();
    controller.send(port, datagram({1, 1, 0}));
    const StereoAudio audio = listen(*capture, from, 24000);
    return peak(audio.left, from, audio.frames()) > 0.1;
}

TEST(StageServer, ReportsALostJackServerPlaysOnAndIsHeardAgainWhenItIsBack)
{
    const std::unique_ptr<JackServer> jack = startJack();
    ASSERT_TRUE(jack) << "no JACK server could be started";

    TestHome home;
    const quint16 port = freeUdpPort();
    // A volume that does not convert is reported and the default stands.
    home.write("tambrix.ini", "[Preset]\npreset=p\n[Server]\nport=" + QByteArray::number(port) +
                                  "\n[System]\noutput=jack\nbufferlength=64\nnumbuffers=4\nvolume=loud\n");
    home.writeSample("p/tone.wav");
    home.write("p/preset.ini", "[Global]\ncolumns=1\nrows=1\n[button1x1]\naction=play\ndata=!tone.wav\n");

    ServerProcess server(home.path());
    ASSERT_TRUE(server.waitForLine("numbuffers=4")) << server.rest().toStdString();
    EXPECT_EQ(server.nextLine(), "Error: [System] volume='loud' is not a number from 0 to 4; the volume is 1");
    EXPECT_EQ(server.nextLine(), "volume=1");
    ASSERT_FALSE(server.waitForLineStartingWith("Listening on port ").isNull()) << server.rest().toStdString();

    Controller controller;
    ASSERT_TRUE(pressIsHeard(controller, port)) << "not heard before the loss";

    jack->kill();
    ASSERT_TRUE(server.waitForLine(lostLine, 5s)) << server.rest().toStdString();
    // Presses are taken and handled, silently and without a word each.
    for (int i = 0; i < 200; ++i)
        controller.send(port, datagram({1, 1, 0}));
    QThread::msleep(300);

    ASSERT_TRUE(jack->restart());
    ASSERT_TRUE(server.waitForLine(foundLine, 10s)) << server.rest().toStdString();
    EXPECT_TRUE(server.running());

    EXPECT_TRUE(pressIsHeard(controller, port)) << "not heard after the return";

    // Nothing but the two lines was said about the output.
    int lost = 0, found = 0, errors = 0;
    for (const QString& line : server.lines()) {
        lost += line == lostLine;
        found += line == foundLine;
        errors += line.startsWith("FMOD error");
    }
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(errors, 0) << server.lines().join("\n").toStdString();
}

TEST(StageServer, TheReadmeGrooveOnTheDemoKitPeaksBelowMinusThreeDecibels)
{
    const std::unique_ptr<JackServer> jack = startJack();
    ASSERT_TRUE(jack) << "no JACK server could be started";

    // A fresh copy of the demo kit's preset, on a port of its own.
    TestHome home;
    std::error_code error;
    std::filesystem::copy(TAMBRIX_DEMO_HOME "/drums", (home.path() + "drums").toStdString(),
                          std::filesystem::copy_options::recursive, error);
    ASSERT_FALSE(error) << error.message();
    const quint16 port = freeUdpPort();
    home.write("tambrix.ini",
               "[Preset]\npreset=drums\n[Server]\nport=" + QByteArray::number(port) + "\n[System]\noutput=jack\n");
    ServerProcess server(home.path());
    ASSERT_FALSE(server.waitForLineStartingWith("Listening on port ").isNull()) << server.rest().toStdString();

    const std::unique_ptr<AudioCapture> capture = makeJackCapture("tambrix:out_1", "tambrix:out_2");
    ASSERT_NE(capture, nullptr);
    const size_t from = capture->frames();
    QProcess send;
    send.start(TAMBRIX_SEND_BIN,
               {"--port", QString::number(port), "play", "--bpm", "100", "--loops", "4", "1+3 3 2 3 1 1+3 2 3"});
    ASSERT_TRUE(send.waitForFinished(20000));
    ASSERT_EQ(send.exitCode(), 0) << send.readAllStandardError().toStdString();
    // The last kick rings on for most of a second.
    const StereoAudio audio = listen(*capture, from, 48000);
    const double loudest = std::max(peak(audio.left, from, audio.frames()), peak(audio.right, from, audio.frames()));
    std::printf("README groove on the demo kit: peak %.3f (%.1f dBFS)\n", loudest, 20.0 * std::log10(loudest));
    EXPECT_GT(loudest, 0.3) << "the kit was hardly heard";
    EXPECT_LT(loudest, 0.708) << "less than 3 dB of headroom";
}

// The recording of a pattern played from tambrix-send, read back with
// libsndfile, against a float capture of the same JACK output: the file holds
// what was played, frame for frame, to within the rounding of FLAC's 24 bits.
TEST(StageServer, RecordingOfAPatternIsWhatTheOutputPlayed)
{
    const std::unique_ptr<JackServer> jack = startJack();
    ASSERT_TRUE(jack) << "no JACK server could be started";
    TestHome home;
    const quint16 port = freeUdpPort();
    home.write("tambrix.ini", "[Preset]\npreset=p\n[Server]\nport=" + QByteArray::number(port) +
                                  "\n[System]\noutput=jack\nbufferlength=64\nnumbuffers=4\nrecorddir=takes\n");
    ASSERT_TRUE(home.makeSample("p/tone.wav", 0.1));
    home.write("p/preset.ini", "[Global]\ncolumns=2\nrows=1\n[button1x1]\naction=play\ndata=!tone.wav\n"
                               "[button2x1]\naction=play\ndata=!tone.wav\nnote=C-6\npan=0.5\n");
    ServerProcess server(home.path());
    ASSERT_FALSE(server.waitForLineStartingWith("Listening on port ").isNull()) << server.rest().toStdString();

    auto sendCommand = [port](const QStringList& arguments) {
        QProcess send;
        send.start(TAMBRIX_SEND_BIN, QStringList{"--port", QString::number(port)} + arguments);
        return send.waitForFinished(20000) && send.exitCode() == 0;
    };
    for (int attempt = 1;; ++attempt) {
        const std::unique_ptr<AudioCapture> capture = makeJackCapture("tambrix:out_1", "tambrix:out_2");
        ASSERT_NE(capture, nullptr);
        const size_t glitchesBefore = capture->glitches();
        const auto takeStarted = std::chrono::steady_clock::now();
        ASSERT_TRUE(sendCommand({"record", "on"}));
        const QString started = server.waitForLineStartingWith("Recording to ");
        ASSERT_FALSE(started.isNull()) << server.rest().toStdString();
        const QString path = started.mid(QString("Recording to ").size());
        EXPECT_TRUE(path.startsWith(home.path() + "takes/")) << path.toStdString();
        EXPECT_TRUE(path.endsWith(".flac")) << path.toStdString();

        ASSERT_TRUE(sendCommand({"play", "--bpm", "240", "1 2 1+2 ."}));
        std::this_thread::sleep_for(300ms); // the last notes ring out
        ASSERT_TRUE(sendCommand({"record", "off"}));
        const double takeSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - takeStarted).count();
        const QString ended = server.waitForLineStartingWith("Recording ended: " + path + " (");
        ASSERT_FALSE(ended.isNull()) << server.rest().toStdString();
        std::this_thread::sleep_for(100ms);
        const StereoAudio heard = capture->take();

        SF_INFO info{};
        SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        std::vector<float> take(static_cast<size_t>(info.frames) * 2);
        EXPECT_EQ(sf_readf_float(file, take.data(), info.frames), info.frames);
        sf_close(file);
        ASSERT_EQ(info.channels, 2);
        EXPECT_EQ(info.samplerate, 48000);
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
        // As long as the take, give or take the time a datagram and a block
        // need; and the log says the same length as the file.
        const double seconds = static_cast<double>(info.frames) / 48000.0;
        EXPECT_NEAR(seconds, takeSeconds, 0.15);
        const QString length = ended.mid(ended.lastIndexOf('(') + 1).chopped(1); // "0:01.234"
        const double logged = length.section(':', 0, 0).toDouble() * 60 + length.section(':', 1).toDouble();
        EXPECT_NEAR(logged, seconds, 0.001) << ended.toStdString();

        // The first sound of the take and of the capture line them up.
        auto firstSound = [](const float* samples, size_t frames, size_t stride) {
            for (size_t k = 0; k < frames; ++k)
                if (samples[k * stride] != 0.0f)
                    return k;
            return frames;
        };
        const size_t takeFrames = static_cast<size_t>(info.frames);
        const size_t inTake = firstSound(take.data(), takeFrames, 2);
        const size_t inCapture = firstSound(heard.left.data(), heard.frames(), 1);
        ASSERT_LT(inTake, takeFrames) << "the take is silent";
        ASSERT_GT(inTake, 0u) << "the take began before the first press";
        ASSERT_LT(inCapture, heard.frames());
        const size_t compared = std::min(takeFrames - inTake, heard.frames() - inCapture);
        if (capture->glitches() != glitchesBefore && attempt < 3)
            continue; // the capture missed cycles: it cannot be compared frame for frame
        EXPECT_GT(compared, 48000u / 4) << "the whole pattern was heard";
        const float step = 1.0f / 8388608.0f; // one step of 24 bits
        size_t differing = 0;
        float largest = 0;
        for (size_t k = 0; k < compared; ++k) {
            const float dl = std::abs(take[2 * (inTake + k)] - heard.left[inCapture + k]);
            const float dr = std::abs(take[2 * (inTake + k) + 1] - heard.right[inCapture + k]);
            largest = std::max(largest, std::max(dl, dr));
            differing += dl > step || dr > step;
        }
        EXPECT_EQ(differing, 0u) << "largest difference " << largest;
        break;
    }
}

// A JACK server that goes away in the middle of a take ends the take there,
// as a file any player opens, and the server plays on.
TEST(StageServer, ALostOutputEndsTheTakeAsAValidFile)
{
    const std::unique_ptr<JackServer> jack = startJack();
    ASSERT_TRUE(jack) << "no JACK server could be started";
    TestHome home;
    const quint16 port = freeUdpPort();
    home.write("tambrix.ini", "[Preset]\npreset=p\n[Server]\nport=" + QByteArray::number(port) +
                                  "\n[System]\noutput=jack\nbufferlength=64\nnumbuffers=4\n");
    home.writeSample("p/tone.wav");
    home.write("p/preset.ini", "[Global]\ncolumns=1\nrows=1\n[button1x1]\naction=play\ndata=!tone.wav\nloop=on\n");
    ServerProcess server(home.path());
    ASSERT_FALSE(server.waitForLineStartingWith("Listening on port ").isNull()) << server.rest().toStdString();

    Controller controller;
    controller.send(port, datagram({7, 1}));
    const QString started = server.waitForLineStartingWith("Recording to ");
    ASSERT_FALSE(started.isNull()) << server.rest().toStdString();
    const QString path = started.mid(QString("Recording to ").size());
    controller.send(port, datagram({1, 1, 0}));
    QThread::msleep(500);
    jack->kill();
    const QString ended =
        server.waitForLineStartingWith("Error: recording to " + path + " ended: the audio output was lost; ", 5s);
    ASSERT_FALSE(ended.isNull()) << server.rest().toStdString();

    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<float> take(static_cast<size_t>(info.frames) * 2);
    EXPECT_EQ(sf_readf_float(file, take.data(), info.frames), info.frames);
    sf_close(file);
    EXPECT_GT(info.frames, 48000 * 4 / 10) << ended.toStdString();
    EXPECT_GT(*std::max_element(take.begin(), take.end()), 0.1f) << "the pad is in the take";
    // The take is over, and the server still takes commands.
    controller.send(port, datagram({7, 0}));
    EXPECT_TRUE(server.waitForLine("Not recording")) << server.rest().toStdString();
    EXPECT_TRUE(server.running());
}

} // namespace
