#pragma once

// Turns Hydrogen's velocity ranges (fractions 0..1, often with small gaps or
// overlaps between neighbours) into ranges of velocities 1..127 that cover
// every velocity exactly once.

#include <QString>
#include <QStringList>

#include <vector>

struct FractionRange
{
    double min = 0.0;
    double max = 1.0;
};

struct VelocityRange
{
    int lo = 1;
    int hi = 127;
};

struct VelocityPlan
{
    // One per distinct fraction range, in the order of `ranges` below.
    std::vector<FractionRange> ranges; // sorted by min, then max; identical ones merged
    std::vector<VelocityRange> velocities;
    QStringList changes; // what had to move, one phrase each; empty when nothing did
};

// `input` in any order; equal ranges count once (they are alternates). At most
// 127 distinct ranges; each gets at least one velocity.
VelocityPlan planVelocities(const std::vector<FractionRange>& input);

// The index in plan.ranges of the range equal to r (after the same clamping).
int rangeIndex(const VelocityPlan& plan, FractionRange r);
