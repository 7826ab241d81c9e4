// Hydrogen's fractional velocity ranges made into velocities 1..127.

#include "VelocityRanges.h"

#include <gtest/gtest.h>

namespace {

struct RangeCase
{
    const char* name;
    std::vector<FractionRange> kit;
    std::vector<VelocityRange> expected; // by ascending range
    int changes;
};

void PrintTo(const RangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class Velocities : public testing::TestWithParam<RangeCase>
{ };

TEST_P(Velocities, CoverOneTo127WithoutGapsOrOverlaps)
{
    const RangeCase& c = GetParam();
    const VelocityPlan plan = planVelocities(c.kit);
    ASSERT_EQ(plan.velocities.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(plan.velocities[i].lo, c.expected[i].lo) << "range " << i;
        EXPECT_EQ(plan.velocities[i].hi, c.expected[i].hi) << "range " << i;
    }
    EXPECT_EQ(plan.changes.size(), c.changes) << plan.changes.join("; ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Kits, Velocities,
    testing::Values(
        RangeCase{"whole", {{0, 1}}, {{1, 127}}, 0},
        // Touching ranges keep the velocities v/127 that Hydrogen gives them.
        RangeCase{"touching", {{0.5, 1}, {0, 0.5}}, {{1, 63}, {64, 127}}, 0},
        // Millo_MultiLayered2's kick: 0.46 to 0.47 played nothing.
        RangeCase{"gap", {{0.21, 0.46}, {0.47, 0.7}, {0, 0.21}, {0.7, 1}}, {{1, 26}, {27, 59}, {60, 88}, {89, 127}}, 1},
        RangeCase{"overlap", {{0, 0.6}, {0.4, 1}}, {{1, 63}, {64, 127}}, 1},
        // Equal ranges are alternates: one velocity range for both.
        RangeCase{"alternates", {{0, 0.5}, {0.5, 1}, {0.5, 1}}, {{1, 63}, {64, 127}}, 0},
        RangeCase{"ends open", {{0.1, 0.5}, {0.5, 0.9}}, {{1, 63}, {64, 127}}, 2},
        // Out of order and out of bounds, as a hand-edited kit may be.
        RangeCase{"reversed and beyond", {{1.5, 0.5}, {-1, 0.5}}, {{1, 63}, {64, 127}}, 0},
        // Ranges narrower than a velocity still get one each.
        RangeCase{"crowded", {{0, 0.001}, {0.001, 0.002}, {0.002, 1}}, {{1, 1}, {2, 2}, {3, 127}}, 0}),
    [](const testing::TestParamInfo<RangeCase>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(Velocities, ThirtyTwoNarrowRangesEachKeepAVelocity)
{
    std::vector<FractionRange> ranges;
    for (int i = 0; i < 32; ++i)
        ranges.push_back({0.99 + i * 0.0001, 0.99 + (i + 1) * 0.0001});
    const VelocityPlan plan = planVelocities(ranges);
    ASSERT_EQ(plan.velocities.size(), 32u);
    int next = 1;
    for (const VelocityRange& v : plan.velocities) {
        EXPECT_EQ(v.lo, next);
        EXPECT_LE(v.lo, v.hi);
        next = v.hi + 1;
    }
    EXPECT_EQ(next, 128);
}

} // namespace
