#include "OutputTimeFilter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace {

constexpr int kRate = 48000;
constexpr int kPeriod = 64;
constexpr double kPeriodMicros = kPeriod * 1e6 / kRate;

// Requests of one period each, the first at `start`, served `delay(n)`
// microseconds after the device wanted request n.
template<typename Delay> void serveFrom(OutputTimeFilter& filter, int first, int count, double start, Delay delay)
{
    for (int n = first; n < first + count; ++n)
        filter.serve(std::uint64_t(n) * kPeriod, kRate, std::int64_t(start + n * kPeriodMicros + delay(n)));
}

// However late the audio thread wakes, the frames leave when the device
// wanted them, to within a few microseconds once one request in ten was
// served on time.
TEST(OutputTimeFilter, SeesThroughTheWakeUpDelays)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> late(0.0, 2000.0);
    OutputTimeFilter filter;
    EXPECT_EQ(filter.timeOf(0), 0.0) << "nothing served yet";
    const double start = 5e9;
    serveFrom(filter, 0, 1000, start, [&](int n) { return n % 10 == 0 ? 3.0 : late(random); });
    const std::uint64_t frame = 1000 * kPeriod + 17;
    EXPECT_NEAR(filter.timeOf(frame), start + double(frame) * 1e6 / kRate, 4.0);
    // More blocks of the same request add no point.
    filter.serve(999 * kPeriod, kRate, std::int64_t(start));
    EXPECT_NEAR(filter.timeOf(frame), start + double(frame) * 1e6 / kRate, 4.0);
}

// An output that fell behind (an xrun: its frames now leave three periods
// later) is followed within a few requests, while wake-ups late by half as
// much now and then are not taken for it; a new system, whose frames count
// from 0 again, and a new rate start over.
TEST(OutputTimeFilter, FollowsAnOutputThatFellBehindAndStartsOver)
{
    OutputTimeFilter filter;
    const double start = 1e9;
    const auto leaves = [&](std::uint64_t frame, double late) { return start + late + double(frame) * 1e6 / kRate; };
    // Every third request wakes more than a period late.
    serveFrom(filter, 0, 200, start, [](int n) { return n % 3 == 0 ? 10.0 : 1.5 * kPeriodMicros; });
    EXPECT_NEAR(filter.timeOf(200 * kPeriod), leaves(200 * kPeriod, 10.0), 1.0) << "late wake-ups";
    const double behind = 3 * kPeriodMicros;
    serveFrom(filter, 200, OutputTimeFilter::kRecent / 2, start + behind, [](int) { return 10.0; });
    EXPECT_NEAR(filter.timeOf(210 * kPeriod), leaves(210 * kPeriod, 10.0), 1.0) << "not sure yet";
    serveFrom(filter, 200 + OutputTimeFilter::kRecent / 2, OutputTimeFilter::kRecent / 2, start + behind,
              [](int) { return 10.0; });
    EXPECT_NEAR(filter.timeOf(210 * kPeriod), leaves(210 * kPeriod, 10.0 + behind), 1.0) << "fell behind";

    filter.serve(0, kRate, 2e9);
    EXPECT_NEAR(filter.timeOf(kRate), 2e9 + 1e6, 1.0) << "a clock that went back";
    filter.serve(kRate, 44100, 3e9);
    EXPECT_NEAR(filter.timeOf(2 * kRate), 3e9 + double(kRate) * 1e6 / 44100, 1.0) << "a new rate";
}

} // namespace
