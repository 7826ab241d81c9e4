#pragma once

// The presses and releases of a step pattern, each at the frame where it
// falls, as tambrix-send play times them: every pad of a step is pressed at
// the step's start, at its accent's velocity, and released half a step later.

#include "StepPattern.h"
#include "Velocity.h"

#include <cstdint>
#include <vector>

struct PadEvent
{
    long long frame;
    bool press;
    std::uint16_t pad;
    int velocity = kFullVelocity; // of a press: the step's accent, or full
};

struct PadTimeline
{
    std::vector<PadEvent> events; // in time order; at one frame, releases first
    long long endFrame = 0;       // where the last step ends
    int blockFrames = 1;          // the largest mixing block that puts every event on a block boundary
};

// stepsPerBeat steps to a beat; frame n of step i is round(i * rate * 60 / (bpm * stepsPerBeat)).
PadTimeline padTimeline(const controller::StepPattern& pattern, unsigned loops, unsigned bpm, unsigned stepsPerBeat,
                        unsigned rate, int maxBlockFrames);
