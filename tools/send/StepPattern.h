#pragma once

// A drum-machine step pattern as written on the command line: steps separated
// by blanks, "." for a rest, several pads of one step joined with "+",
// for example "1 . 2 . 1+3 1 2 .".

#include <cstdint>
#include <string>
#include <vector>

namespace controller {

using Step = std::vector<std::uint16_t>; // the pads of one step; empty for a rest
using StepPattern = std::vector<Step>;

// Throws std::invalid_argument with a message that names the bad step.
StepPattern parseStepPattern(const std::string& text);

} // namespace controller
