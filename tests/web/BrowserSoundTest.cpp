// A tap in a real headless Chromium is heard at the server's JACK output.
#include "AudioAnalysis.h"
#include "AudioCapture.h"
#include "JackServer.h"
#include "ServerProcess.h"
#include "TestHome.h"

#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(BrowserSound, ATapOnThePageIsHeardAtTheJackOutput)
{
    JackServer jack(256, 48000);
    ASSERT_TRUE(jack.running()) << "no JACK server could be started";
    TestHome home;
    const quint16 port = freeUdpPort();
    const quint16 webPort = freeTcpPortPair();
    ASSERT_NE(webPort, 0);
    home.write("tambrix.ini", "[Preset]\npreset=pads\n[Server]\nport=" + QByteArray::number(port) +
                                  "\nwebport=" + QByteArray::number(webPort) +
                                  "\n[System]\noutput=jack\nbufferlength=64\nnumbuffers=4\n");
    home.writeSample("pads/tone.wav");
    // Of the two pads only the one in column 2 gets a sample, so the tap has to land there to make
    // a sound.
    home.write("pads/preset.ini", "[Global]\ncolumns=2\nrows=1\n[button2x1]\naction=play\ndata=!tone.wav\n");
    ServerProcess server(home.path());
    ASSERT_FALSE(server.waitForLineStartingWith("Listening on port ").isNull()) << server.rest().toStdString();

    const std::unique_ptr<AudioCapture> capture = makeJackCapture("tambrix:out_1", "tambrix:out_2");
    ASSERT_NE(capture, nullptr);
    // Frames up to here were captured before the browser started, so the peak check below leaves
    // them out.
    const size_t from = capture->frames();

    QProcess browser;
    browser.setProcessChannelMode(QProcess::MergedChannels);
    browser.start(TAMBRIX_PAGE_TEST_PYTHON,
                  {TAMBRIX_PAGE_TEST, "--tap", "http://127.0.0.1:" + QString::number(webPort) + "/", "2"});
    ASSERT_TRUE(browser.waitForFinished(90000)) << browser.readAll().toStdString();
    // Exit code 77 is taken as a skip, so it has to be looked at before the check for 0, which
    // would fail the test.
    if (browser.exitCode() == 77)
        GTEST_SKIP() << browser.readAll().toStdString();
    ASSERT_EQ(browser.exitCode(), 0) << browser.readAll().toStdString();

    const auto started = std::chrono::steady_clock::now();
    // At 48000 frames a second, 12000 frames are a quarter of a second since the mark. The 10 s
    // limit ends the wait if the capture stops growing, and the peak is then judged on what did
    // arrive.
    while (capture->frames() < from + 12000 && std::chrono::steady_clock::now() - started < 10s)
        std::this_thread::sleep_for(5ms);
    const StereoAudio audio = capture->take();
    EXPECT_GT(peak(audio.left, from, audio.frames()), 0.1) << "the tap was not heard";
}

} // namespace
