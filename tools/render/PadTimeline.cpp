#include "PadTimeline.h"

#include <algorithm>
#include <cmath>
#include <numeric>

PadTimeline padTimeline(const controller::StepPattern& pattern, unsigned loops, unsigned bpm, unsigned stepsPerBeat,
                        unsigned rate, int maxBlockFrames)
{
    PadTimeline timeline;
    const double stepFrames = double(rate) * 60.0 / (double(bpm) * stepsPerBeat);
    const auto at = [&](double steps) { return static_cast<long long>(std::llround(steps * stepFrames)); };
    long long index = 0;
    long long common = 0; // the greatest common divisor of every event frame
    for (unsigned loop = 0; loop < loops; ++loop) {
        for (const controller::Step& pads : pattern) {
            const long long press = at(double(index));
            const long long release = at(double(index) + 0.5);
            for (const controller::Hit& hit : pads) {
                timeline.events.push_back({press, true, hit.pad, hit.velocity.value_or(kFullVelocity)});
                timeline.events.push_back({release, false, hit.pad});
            }
            if (!pads.empty())
                common = std::gcd(common, std::gcd(press, release));
            ++index;
        }
    }
    timeline.endFrame = at(double(index));
    common = std::gcd(common, timeline.endFrame);
    std::stable_sort(timeline.events.begin(), timeline.events.end(), [](const PadEvent& a, const PadEvent& b) {
        return a.frame < b.frame || (a.frame == b.frame && !a.press && b.press);
    });
    // The mixer takes commands only between its blocks, so an onset is exact
    // only on a block boundary. The block is the largest that divides every
    // event frame: a tempo that gives whole frames per step keeps blocks
    // large, any other falls back to short ones and stays exact.
    int block = 1;
    for (int d = std::min<long long>(maxBlockFrames, common == 0 ? maxBlockFrames : common); d >= 1; --d) {
        if (common % d == 0) {
            block = d;
            break;
        }
    }
    timeline.blockFrames = block;
    return timeline;
}
