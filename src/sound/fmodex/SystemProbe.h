#pragma once

#include "fmod.h"

#include <cstddef>

// A look inside a running system, for tests that must see what its C
// interface does not tell.
namespace fmodex {

// Commands set aside because the audio thread did not take them in time,
// waiting to be sent after the next call.
std::size_t waitingCommands(FMOD_SYSTEM* system);

} // namespace fmodex
