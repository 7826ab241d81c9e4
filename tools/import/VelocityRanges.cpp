/*
 * Builds a plan in which neighbouring fraction ranges become adjoining velocity ranges. Input is
 * clamped, stripped of duplicates and sorted; one pass then hands out velocities from 1 upwards,
 * each range starting just after the one before it. Lookups clamp and compare in the same way as
 * the planning, so a range given to the planner is found again in the plan.
 */
#include "VelocityRanges.h"

#include <algorithm>
#include <cmath>

namespace {

// Fractions closer than this are the same point: Hydrogen writes them with
// six digits at most.
constexpr double kSame = 1e-6;

FractionRange clamped(FractionRange r)
{
    r.min = std::clamp(r.min, 0.0, 1.0);
    r.max = std::clamp(r.max, 0.0, 1.0);
    // Reversed bounds are swapped, so the rest of the code may count on min <= max.
    if (r.min > r.max)
        std::swap(r.min, r.max);
    return r;
}

bool same(const FractionRange& a, const FractionRange& b)
{
    return std::fabs(a.min - b.min) < kSame && std::fabs(a.max - b.max) < kSame;
}

QString fraction(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

int rangeIndex(const VelocityPlan& plan, FractionRange r)
{
    // The plan holds clamped ranges only, so an unclamped r such as 0.5-1.2 would miss its entry
    // 0.5-1.
    r = clamped(r);
    for (std::size_t i = 0; i < plan.ranges.size(); ++i)
        if (same(plan.ranges[i], r))
            return int(i);
    return -1;
}

VelocityPlan planVelocities(const std::vector<FractionRange>& input)
{
    VelocityPlan plan;
    for (FractionRange r : input) {
        r = clamped(r);
        if (std::none_of(plan.ranges.begin(), plan.ranges.end(), [&](const FractionRange& o) { return same(o, r); }))
            plan.ranges.push_back(r);
    }
    std::sort(plan.ranges.begin(), plan.ranges.end(), [](const FractionRange& a, const FractionRange& b) {
        // Compares exactly, without kSame: a tolerance is not transitive, and std::sort needs a
        // strict weak ordering.
        return a.min != b.min ? a.min < b.min : a.max < b.max;
    });
    const int n = int(plan.ranges.size());
    if (n == 0)
        return plan;
    if (plan.ranges.front().min > kSame)
        plan.changes << QStringLiteral("nothing played below ") + fraction(plan.ranges.front().min) +
                            QStringLiteral(": the softest layer now starts at velocity 1");
    if (plan.ranges.back().max < 1.0 - kSame)
        plan.changes << QStringLiteral("nothing played above ") + fraction(plan.ranges.back().max) +
                            QStringLiteral(": the loudest layer now reaches velocity 127");
    int lo = 1;
    for (int i = 0; i < n; ++i) {
        VelocityRange v;
        v.lo = lo;
        if (i == n - 1) {
            v.hi = 127;
        } else {
            const FractionRange& a = plan.ranges[std::size_t(i)];
            const FractionRange& b = plan.ranges[std::size_t(i) + 1];
            if (b.min - a.max > kSame)
                plan.changes << QStringLiteral("gap between ") + fraction(a.max) + QStringLiteral(" and ") +
                                    fraction(b.min) + QStringLiteral(" closed");
            else if (a.max - b.min > kSame)
                plan.changes << QStringLiteral("overlap of ") + fraction(a.min) + QStringLiteral("-") +
                                    fraction(a.max) + QStringLiteral(" and ") + fraction(b.min) + QStringLiteral("-") +
                                    fraction(b.max) + QStringLiteral(" split");
            // The border lies halfway between the two ranges; a velocity v
            // stands for the fraction v/127, as Hydrogen plays it.
            const double border = (a.max + b.min) / 2.0;
            // With i counted from 0, the first of three ranges may end at 125 at most. This also
            // keeps v.lo <= highest for up to 127 ranges, which std::clamp requires.
            const int highest = 127 - (n - 1 - i); // leave a velocity for each range above
            // Ranges 0-0.5 and 0.5-1 meet at 63.5, giving 1-63 and 64-127. kSame keeps a product a
            // hair under a whole number from losing a velocity. A border below v.lo is raised to
            // it, so a very narrow range still gets one velocity.
            v.hi = std::clamp(int(std::floor(border * 127.0 + kSame)), v.lo, highest);
        }
        plan.velocities.push_back(v);
        lo = v.hi + 1;
    }
    return plan;
}
