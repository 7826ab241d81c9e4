// The grid of a quantised press: where its start and its end fall on the DSP
// clock, and which values of quantize, tempo and quantum mean something.
#include "LaunchQuantize.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

constexpr int kRate = 48000;
// At 120 beats a minute a beat is 24000 frames and a bar of 4 beats 96000;
// the grace of 20 ms is 960 frames.

TEST(LaunchQuantize, StartsOnTheNextBoundaryOrAtOnceWithinTheGrace)
{
    const BeatTimeline at120;
    const BeatTimeline at97{97.0, 3.0};
    const struct
    {
        BeatTimeline timeline;
        double beats;
        std::uint64_t clock, start;
    } cases[] = {
        {at120, 4, 0, 0},           // on a boundary: at once
        {at120, 4, 960, 0},         // the last frame of the grace
        {at120, 4, 961, 96000},     // just past it
        {at120, 4, 95999, 96000},   // a frame early
        {at120, 4, 96000, 0},       // on the next
        {at120, 1, 30000, 48000},   // a grid of beats
        {at120, 0.5, 12961, 24000}, // of half beats
        {at120, 0, 50000, 0},       // off
        // 97 beats a minute, a bar of 3: 89072.16... frames, rounded.
        {at97, 3, 1000, 89072},
        {at97, 3, 89073, 0},
        {at97, 3, 90100, 178144},
        // Far on, the grid has not drifted: bar 100000 of 96000 frames.
        {at120, 4, 9599999990000, 9600000000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("clock " + std::to_string(c.clock) + " grid " + std::to_string(c.beats));
        EXPECT_EQ(nextBoundary(c.clock, kRate, c.timeline, c.beats), c.start);
    }
    EXPECT_EQ(nextBoundary(50000, 0, at120, 4), 0u) << "no sound system, no grid";
}

TEST(LaunchQuantize, EndsOnTheFirstBoundaryAfterTheClock)
{
    const BeatTimeline at120;
    EXPECT_EQ(boundaryAfter(0, kRate, at120, 4), 96000u);
    EXPECT_EQ(boundaryAfter(95999, kRate, at120, 4), 96000u);
    EXPECT_EQ(boundaryAfter(96000, kRate, at120, 4), 192000u) << "a loop that starts on a bar plays it whole";
    EXPECT_EQ(boundaryAfter(100, kRate, at120, 4), 96000u) << "no grace for an end";
    EXPECT_EQ(boundaryAfter(100, kRate, at120, 0), 0u);
}

// A tempo changed while the server runs: at 60 beats a minute (48000 frames
// a beat) from frame 100000, where the timeline had reached beat 2.5. The
// bars go on from there rather than from frame 0.
TEST(LaunchQuantize, AfterATempoChangeTheBarsGoOnFromTheBeatReached)
{
    BeatTimeline changed{60.0, 4.0};
    changed.originFrame = 100000;
    changed.originBeat = 2.5;
    EXPECT_EQ(nextBoundary(100000, kRate, changed, 1), 124000u) << "beat 3";
    EXPECT_EQ(nextBoundary(100000, kRate, changed, 4), 172000u) << "bar 1, beat 4";
    EXPECT_EQ(nextBoundary(172500, kRate, changed, 4), 0u) << "within the grace after it";
    EXPECT_EQ(nextBoundary(173000, kRate, changed, 4), 364000u) << "beat 8";
    EXPECT_EQ(boundaryAfter(172000, kRate, changed, 4), 364000u) << "an end on a bar is the bar after";
    EXPECT_EQ(boundaryAfter(99000, kRate, changed, 1), 124000u) << "a frame before the change";
}

TEST(LaunchQuantize, ReadsTheValuesThatMeanAGridAndRefusesTheRest)
{
    const struct
    {
        QVariant value;
        bool valid;
        double beats;
        bool bar;
    } cases[] = {
        {"off", true, 0, false},   {"beat", true, 1, false},  {"bar", true, 0, true},
        {"2", true, 2, false},     {"0.5", true, 0.5, false}, {" 3 ", true, 3, false},
        {"0", false, 0, false},    {"-1", false, 0, false},   {"bars", false, 0, false},
        {"", false, 0, false},     {"inf", false, 0, false},  {"nan", false, 0, false},
        {"5000", false, 0, false}, {"Bar", false, 0, false},  {QStringList{"1", "2"}, false, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        PadQuantize quantize;
        ASSERT_EQ(quantizeFromSetting(c.value, quantize), c.valid);
        if (c.valid) {
            EXPECT_EQ(quantize.beats, c.beats);
            EXPECT_EQ(quantize.bar, c.bar);
            EXPECT_EQ(quantize.on(), c.bar || c.beats > 0);
        }
    }
    EXPECT_EQ((PadQuantize{0, true, false}.gridBeats(BeatTimeline{120, 3})), 3.0) << "a bar is the quantum";

    double tempo = 0, quantum = 0;
    EXPECT_TRUE(tempoFromSetting("97", tempo));
    EXPECT_EQ(tempo, 97.0);
    EXPECT_TRUE(tempoFromSetting("20", tempo));
    EXPECT_TRUE(tempoFromSetting("999", tempo));
    EXPECT_FALSE(tempoFromSetting("19.9", tempo));
    EXPECT_FALSE(tempoFromSetting("1000", tempo));
    EXPECT_FALSE(tempoFromSetting("fast", tempo));
    EXPECT_TRUE(quantumFromSetting("3", quantum));
    EXPECT_EQ(quantum, 3.0);
    EXPECT_FALSE(quantumFromSetting("0", quantum));
    EXPECT_FALSE(quantumFromSetting("65", quantum));
}

} // namespace
