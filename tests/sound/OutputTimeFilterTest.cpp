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
// wanted them, to within a few microseconds once one request in a while was
// served on time.
TEST(OutputTimeFilter, SeesThroughTheWakeUpDelays)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> late(0.0, 2000.0);
    OutputTimeFilter filter;
    EXPECT_EQ(filter.timeOf(0), 0.0) << "nothing served yet";
    const double start = 5e9;
    serveFrom(filter, 0, 1000, start, [&](int n) { return n % 50 == 0 ? 3.0 : late(random); });
    const std::uint64_t frame = 1000 * kPeriod + 17;
    EXPECT_NEAR(filter.timeOf(frame), start + double(frame) * 1e6 / kRate, 4.0);
    // More blocks of the same request add no point.
    filter.serve(999 * kPeriod, kRate, std::int64_t(start));
    EXPECT_NEAR(filter.timeOf(frame), start + double(frame) * 1e6 / kRate, 4.0);
}

// An output that fell behind (an xrun: its frames now leave a period later)
// is followed once the requests of the old timing have aged out; a new
// system, whose frames count from 0 again, and a new rate start over.
TEST(OutputTimeFilter, FollowsAnOutputThatFellBehindAndStartsOver)
{
    OutputTimeFilter filter;
    const double start = 1e9;
    serveFrom(filter, 0, 200, start, [](int) { return 10.0; });
    serveFrom(filter, 200, OutputTimeFilter::kRequests, start + kPeriodMicros, [](int) { return 10.0; });
    const std::uint64_t frame = 264 * kPeriod;
    EXPECT_NEAR(filter.timeOf(frame), start + kPeriodMicros + double(frame) * 1e6 / kRate + 10.0, 1.0);

    filter.serve(0, kRate, 2e9);
    EXPECT_NEAR(filter.timeOf(kRate), 2e9 + 1e6, 1.0) << "a clock that went back";
    filter.serve(kRate, 44100, 3e9);
    EXPECT_NEAR(filter.timeOf(2 * kRate), 3e9 + double(kRate) * 1e6 / 44100, 1.0) << "a new rate";
}

} // namespace
