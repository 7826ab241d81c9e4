#pragma once

// A drum-machine step pattern as written on the command line: steps separated
// by blanks, "." for a rest, several pads of one step joined with "+",
// for example "1 . 2 . 1+3 1 2 .". A pad may carry an accent, its velocity
// after a colon: "1:40 . 2 1:100+3:20".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace controller {

struct Hit
{
    std::uint16_t pad = 0;
    // 1 to 127 when the step gives one; otherwise the pad is pressed as a
    // plain press, at full velocity.
    std::optional<int> velocity;

    bool operator==(const Hit& other) const { return pad == other.pad && velocity == other.velocity; }
};

using Step = std::vector<Hit>; // the pads of one step; empty for a rest
using StepPattern = std::vector<Step>;

// Throws std::invalid_argument with a message that names the bad step.
StepPattern parseStepPattern(const std::string& text);

// A velocity as written on the command line: a whole number from 1 to 127.
std::optional<int> parseVelocity(const std::string& text);

} // namespace controller
