#pragma once

// The instruments of the demo preset, each made from nothing but arithmetic:
// a name for its file and the function that renders it.

#include "Dsp.h"

#include <string>
#include <vector>

namespace samples {

struct Instrument
{
    std::string fileName; // e.g. "kick.wav"
    Signal (*render)();
};

const std::vector<Instrument>& drumKit();

} // namespace samples
