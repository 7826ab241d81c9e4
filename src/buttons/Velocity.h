#pragma once

// How hard a pad was hit, as every way in carries it: 1 (softest) to 127
// (full), the range of a MIDI note's velocity. A press that says nothing of
// it is a press at full velocity, which plays exactly as a press always did.
// Plain C++, so that the wire format and the controllers share it.

constexpr int kSoftestVelocity = 1;
constexpr int kFullVelocity = 127;

// Any number brought into 1 to 127: 0 and below count as the softest hit,
// above 127 as full.
constexpr int clampVelocity(int velocity)
{
    return velocity < kSoftestVelocity ? kSoftestVelocity : velocity > kFullVelocity ? kFullVelocity : velocity;
}
