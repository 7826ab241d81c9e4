// Velocity and choke groups heard at the real server's JACK output: levels
// at several velocities and curves, and a choke as a fade of its length.
#include "JackAudioCapture.h"
#include "JackServer.h"
#include "ServerProcess.h"
#include "SoxSample.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace std::chrono_literals;

QByteArray mainText(quint16 port)
{
    return "[Preset]\npreset=p\n[Server]\nport=" + QByteArray::number(port) + "\n[System]\noutput=jack\n";
}

// The left side of interleaved stereo frames.
std::vector<float> leftOf(const std::vector<float>& frames)
{
    std::vector<float> left;
    for (size_t i = 0; i < frames.size(); i += 2)
        left.push_back(frames[i]);
    return left;
}

float peakOf(const std::vector<float>& samples)
{
    float peak = 0;
    for (float v : samples)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

// Every pad is panned hard left, where a mono sound plays at its own level.
// [Global] says linear: pad 2 follows it, the others name their own curve,
// pad 4 one that is none and so plays the default (natural).
TEST(DrumPadSound, VelocityLevelsFollowTheCurvesAndFullVelocityIsTodaysLevel_jack)
{
    JackServer jack(256, 48000);
    ASSERT_TRUE(jack.running());
    TestHome home;
    const quint16 port = freeUdpPort();
    home.write("tambrix.ini", mainText(port));
    ASSERT_TRUE(home.makeSample("p/tone.wav", 0.1));
    QByteArray preset = "[Global]\ncolumns=4\nrows=1\nvelcurve=linear\n";
    const char* curves[] = {"velcurve=natural\n", "", "velcurve=fixed\n", "velcurve=soft\n"};
    for (int pad = 1; pad <= 4; ++pad)
        preset +=
            "[button" + QByteArray::number(pad) + "x1]\naction=play\ndata=!tone.wav\npanning=-1\n" + curves[pad - 1];
    home.write("p/preset.ini", preset);

    ServerProcess server(home.path());
    ASSERT_FALSE(server.waitForLineStartingWith("Listening on port ").isNull()) << server.rest().toStdString();
    JackAudioCapture capture;
    ASSERT_TRUE(capture.connectFrom("tambrix:out_1", "tambrix:out_2"));
    Controller controller;
    // The loudest frame of one hit: the sound is 0.1 s long, and the window
    // leaves it time to arrive.
    const auto levelOf = [&](const QByteArray& datagram) {
        capture.take();
        controller.send(port, datagram);
        EXPECT_TRUE(capture.waitForFrames(19200, 5s));
        return peakOf(leftOf(capture.take()));
    };

    // Today's press of a pad without a velocity curve of its own.
    const float today = levelOf(datagram({1, 1, 0}));
    ASSERT_NEAR(today, 0.5f, 0.01f) << "the tone at its own level";

    const float natural64 = (64.0f / 127) * (64.0f / 127), natural20 = (20.0f / 127) * (20.0f / 127);
    const struct
    {
        int pad, velocity;
        float gain;
    } cases[] = {
        {1, 127, 1.0f}, {1, 64, natural64},   {1, 20, natural20},   //
        {2, 127, 1.0f}, {2, 64, 64.0f / 127}, {2, 20, 20.0f / 127}, //
        {3, 127, 1.0f}, {3, 64, 1.0f},        {3, 20, 1.0f},        //
        {4, 127, 1.0f}, {4, 64, natural64},   {4, 20, natural20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("pad " + std::to_string(c.pad) + " at " + std::to_string(c.velocity));
        const float level = levelOf(datagram({6, c.pad, 0, c.velocity}));
        if (c.gain == 1.0f)
            EXPECT_EQ(level, today);
        else
            EXPECT_NEAR(level / today, c.gain, c.gain * 1e-3f);
    }
    EXPECT_TRUE(server.running());
}

// Pad 1 (hats) rings twice at once on free channels, hard left; pad 3
// (toms) rings hard right; pad 2, a silent hat, chokes with a fade of 50 ms.
// Both of pad 1's voices go down together in a straight line over 50 ms;
// the toms ring on untouched. The samples hold one level for their whole
// length and loop, so the capture shows the envelope itself.
TEST(DrumPadSound, AChokeIsHeardAsAFadeOfItsLengthAndSparesOtherGroups_jack)
{
    JackServer jack(256, 48000);
    ASSERT_TRUE(jack.running());
    SampleDirectory samples;
    SoxSample level;
    level.rate = 48000;
    level.seconds = 0.1;
    level.synth = "square 1";
    level.effects = "vol 0.3";
    const std::string flat = samples.make("flat.wav", level);
    ASSERT_FALSE(flat.empty());

    TestHome home;
    const quint16 port = freeUdpPort();
    home.write("tambrix.ini", mainText(port));
    const QByteArray data = "data=" + QByteArray::fromStdString(flat) + "\nloop=on\n";
    home.write("p/preset.ini", "[Global]\ncolumns=3\nrows=1\n"
                               "[button1x1]\naction=play\n" +
                                   data +
                                   "panning=-1\nchoke=hats\n"
                                   "[button2x1]\naction=play\n" +
                                   data +
                                   "volume=0\nchoke=hats\nchokefade=50\n"
                                   "[button3x1]\naction=play\n" +
                                   data + "panning=1\nchoke=toms\n");
    ServerProcess server(home.path());
    ASSERT_FALSE(server.waitForLineStartingWith("Listening on port ").isNull()) << server.rest().toStdString();
    JackAudioCapture capture;
    ASSERT_TRUE(capture.connectFrom("tambrix:out_1", "tambrix:out_2"));
    Controller controller;

    for (int attempt = 1;; ++attempt) {
        controller.send(port, datagram({1, 1, 0}));
        controller.send(port, datagram({1, 1, 0}));
        controller.send(port, datagram({1, 3, 0}));
        // On a busy machine the presses may take a while to be heard: the
        // choke comes once both pads ring steadily.
        for (int wait = 0;; ++wait) {
            ASSERT_TRUE(capture.waitForFrames(4800, 5s));
            const std::vector<float> steady = capture.take();
            ASSERT_GE(steady.size(), 2u);
            const float lastLeft = steady[steady.size() - 2], lastRight = steady.back();
            if ((std::abs(lastLeft - 0.6f) < 0.01f && std::abs(lastRight - 0.3f) < 0.003f) || wait == 20)
                break;
        }
        const size_t glitchesBefore = capture.xruns() + capture.missedFrames();
        controller.send(port, datagram({1, 2, 0}));
        ASSERT_TRUE(capture.waitForFrames(14400, 5s));
        const std::vector<float> frames = capture.take();
        const bool glitched = capture.xruns() + capture.missedFrames() != glitchesBefore;

        std::vector<float> left, right;
        for (size_t i = 0; i + 1 < frames.size(); i += 2) {
            left.push_back(frames[i]);
            right.push_back(frames[i + 1]);
        }
        const float plateau = left.front();
        const auto firstAtMost = [&](float share) {
            const auto at = std::find_if(left.begin(), left.end(), [&](float v) { return v <= plateau * share; });
            return static_cast<long>(at - left.begin());
        };
        const long start = firstAtMost(0.999f), half = firstAtMost(0.5f), end = firstAtMost(0.0f);
        const long length = end - start;
        if (glitched && attempt < 3)
            continue;
        EXPECT_NEAR(plateau, 0.6f, 0.01f) << "both voices of pad 1";
        ASSERT_LT(end, static_cast<long>(left.size())) << "the hats end";
        EXPECT_NEAR(length, 2400, 48) << "a fade over 50 ms, not a cut";
        EXPECT_NEAR(half - start, 1200, 48) << "down in a straight line";
        for (size_t k = static_cast<size_t>(end); k < left.size(); ++k)
            ASSERT_EQ(left[k], 0.0f) << k;
        EXPECT_NEAR(*std::min_element(right.begin(), right.end()), 0.3f, 0.003f) << "the toms ring on";
        EXPECT_NEAR(*std::max_element(right.begin(), right.end()), 0.3f, 0.003f);
        break;
    }
    EXPECT_TRUE(server.running());
}

} // namespace
