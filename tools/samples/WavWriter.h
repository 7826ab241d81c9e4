#pragma once

#include "Dsp.h"

#include <string>

namespace samples {

// Writes the signal as a mono 16-bit PCM WAV file at the kit's sample rate.
// Returns an empty text on success, otherwise what went wrong.
std::string writeMonoWav(const std::string& path, const Signal& signal);

} // namespace samples
