#pragma once

#include "DecodeStatus.h"
#include "OutputStatus.h"
#include "OutputType.h"
#include "fmod_tambrix.h"

#include <optional>

// Decoding and the outputs (io/) speak their own vocabulary, so that they
// stay free of the C interface; these turn it into the interface's numbers.
namespace fmodex {

FMOD_RESULT resultOf(DecodeStatus status) noexcept;
FMOD_RESULT resultOf(OutputStatus status) noexcept;

// The output behind an output number of the interface; none for a number
// that names no output we know.
std::optional<OutputType> outputTypeFor(int outputType) noexcept;

} // namespace fmodex
