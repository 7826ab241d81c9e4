// Loop pads launched on the bar, heard at the real server's JACK output:
// pressed at random times, they start (and, with quantizestop, end) whole
// bars apart.
#include "JackAudioCapture.h"
#include "JackServer.h"
#include "ServerProcess.h"
#include "SoxSample.h"
#include "TestHome.h"

#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using namespace std::chrono_literals;

constexpr int kRate = 48000;
// 240 beats a minute, 4 to the bar: a bar a second keeps the rounds short,
// which a busy machine lets through without a missed cycle more often.
constexpr long kBar = 48000;
constexpr float kLevel = 0.3f;

// The frames at which one side of the capture rises from silence to the
// sample's level, and those at which it last holds that level before it
// fades.
struct Edges
{
    std::vector<long> onsets, ends;
};

Edges edgesOf(const std::vector<float>& frames, int side)
{
    Edges edges;
    enum { Silent, Sounding, Fading } state = Silent;
    for (size_t i = size_t(side); i < frames.size(); i += 2) {
        const long frame = long(i / 2);
        const float level = std::fabs(frames[i]);
        if (state == Silent && level > kLevel * 0.5f) {
            edges.onsets.push_back(frame);
            state = Sounding;
        } else if (state == Sounding && level < kLevel * 0.999f) {
            edges.ends.push_back(frame - 1);
            state = Fading;
        } else if (state == Fading && level < kLevel * 0.001f) {
            state = Silent;
        }
    }
    return edges;
}

// Where in the bar a frame of the capture lies.
long phaseOf(long frame, long reference)
{
    return ((frame - reference) % kBar + kBar) % kBar;
}

// Pad 1 (left) takes quantize=bar from [Global]; pad 2 (right) has its own
// and quantizestop. Each round presses them at random times, holds them
// until both sound, and releases them at random times: every start and pad
// 2's end falls on the same frame of the bar, pad 1's end where it is let go.
TEST(Quantize, LoopPadsPressedAtRandomTimesStartOnBars_jack)
{
    JackServer jack(256, kRate);
    ASSERT_TRUE(jack.running());
    SampleDirectory samples;
    SoxSample level;
    level.rate = kRate;
    level.seconds = 0.1;
    level.synth = "square 1";
    level.effects = "vol 0.3";
    const std::string flat = samples.make("flat.wav", level);
    ASSERT_FALSE(flat.empty());

    TestHome home;
    const quint16 port = freeUdpPort();
    home.write("tambrix.ini", "[Preset]\npreset=p\n[Server]\nport=" + QByteArray::number(port) +
                                  "\n[System]\noutput=jack\ndeveloper=true\n[Link]\ntempo=240\n");
    const QByteArray data = "data=" + QByteArray::fromStdString(flat) + "\nloop=on\naction=play\n";
    home.write("p/preset.ini", "[Global]\ncolumns=2\nrows=1\nquantize=bar\n"
                               "[button1x1]\n" +
                                   data +
                                   "panning=-1\n"
                                   "[button2x1]\n" +
                                   data + "panning=1\nquantize=bar\nquantizestop=true\n");
    ServerProcess server(home.path());
    ASSERT_FALSE(server.waitForLineStartingWith("Listening on port ").isNull()) << server.rest().toStdString();
    JackAudioCapture capture(1 << 22);
    ASSERT_TRUE(capture.connectFrom("tambrix:out_1", "tambrix:out_2"));
    Controller controller;
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> wait(0, 900);
    std::vector<float> heard;
    // After each take: how many frames were heard, and how many the capture
    // had missed by then. A gap lies before the frames of the take that
    // found it.
    std::vector<std::pair<long, size_t>> marks;
    const auto listen = [&](std::chrono::milliseconds span) {
        const auto until = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < until) {
            QThread::msleep(20);
            const long before = long(heard.size() / 2);
            const size_t missed = capture.missedFrames();
            const std::vector<float> more = capture.take();
            heard.insert(heard.end(), more.begin(), more.end());
            marks.push_back({before, missed});
            marks.push_back({long(heard.size() / 2), capture.missedFrames()});
        }
    };
    // Whether the frames from `first` to `last` line up with the output's:
    // no cycle went missing between them.
    const auto unbroken = [&](long first, long last) {
        size_t atFirst = 0, atLast = ~size_t(0);
        for (const auto& [frame, missed] : marks) {
            if (frame <= first)
                atFirst = missed;
            if (frame > last && atLast == ~size_t(0))
                atLast = missed;
        }
        return atLast == atFirst;
    };
    // A press that came within the grace after a bar starts at once: its
    // line names no start frame. Those are left out of the measure.
    int graced = 0;
    const auto press = [&](int pad) {
        controller.send(port, datagram({1, pad, 0}));
        const QString line =
            server.waitForLineStartingWith("sbuttons.play: action=play button=" + QString::number(pad) + "x1");
        EXPECT_FALSE(line.isNull()) << server.rest().toStdString();
        if (!line.contains(" start="))
            ++graced;
        return line.contains(" start=");
    };

    // Each round is measured on its own frames, and one in which the capture
    // missed a cycle of the server between the edges it measures (its frames
    // then no longer line up with the output's) is played again.
    const int rounds = 3;
    int measured = 0, leftEndsOnBar = 0;
    for (int attempt = 0; measured < rounds && attempt < 8 * rounds; ++attempt) {
        // Every round starts from silence: on a busy machine a release may
        // be handled late, and the last round's loop still end here.
        for (int wait = 0; wait < 50; ++wait) {
            heard.clear();
            listen(100ms);
            if (!heard.empty() && std::all_of(heard.begin(), heard.end(), [](float v) { return v == 0.0f; }))
                break;
        }
        heard.clear();
        marks.clear();
        bool onBar[2];
        for (int pad = 1; pad <= 2; ++pad) {
            listen(std::chrono::milliseconds(wait(random)));
            onBar[pad - 1] = press(pad);
        }
        // Both sound within a bar of the second press.
        listen(1300ms);
        for (int pad = 1; pad <= 2; ++pad) {
            listen(std::chrono::milliseconds(wait(random)));
            controller.send(port, datagram({2, pad, 0}));
        }
        listen(1200ms);
        ASSERT_EQ(capture.droppedFrames(), 0u);
        if (!(onBar[0] || onBar[1]))
            continue;
        const Edges left = edgesOf(heard, 0), right = edgesOf(heard, 1);
        if (left.onsets.size() == 1 && right.ends.size() == 1 &&
            !unbroken(std::min(left.onsets[0], right.onsets.empty() ? left.onsets[0] : right.onsets[0]),
                      std::max(right.ends[0], left.ends.empty() ? right.ends[0] : left.ends[0])))
            continue;
        ++measured;
        SCOPED_TRACE("round " + std::to_string(measured));
        ASSERT_EQ(left.onsets.size(), 1u);
        ASSERT_EQ(right.onsets.size(), 1u);
        ASSERT_EQ(right.ends.size(), 1u);
        ASSERT_EQ(left.ends.size(), 1u);
        const long reference = onBar[0] ? left.onsets[0] : right.onsets[0];
        const auto offBar = [&](long frame) {
            const long phase = phaseOf(frame, reference);
            return std::min(phase, kBar - phase);
        };
        if (onBar[0] && onBar[1]) {
            EXPECT_LE(offBar(right.onsets[0]), 1) << "pad 2 starts " << right.onsets[0] - reference << " after pad 1";
        }
        EXPECT_LE(offBar(right.ends[0]), 1) << "pad 2 ends " << right.ends[0] - reference << " after the start";
        EXPECT_GE(right.ends[0] - right.onsets[0], kBar - 1) << "a loop that waited plays at least a bar";
        leftEndsOnBar += offBar(left.ends[0]) <= 1;
    }
    ASSERT_EQ(measured, rounds) << graced << " presses fell in the grace; the capture missed " << capture.missedFrames()
                                << " frames";
    EXPECT_LT(leftEndsOnBar, rounds) << "a pad without quantizestop ends at once";
    EXPECT_TRUE(server.running());
}

} // namespace
