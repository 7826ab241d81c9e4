#pragma once

// One of the C++ parts of the extension header: outside the sound system,
// include fmod_tambrix.h.
#if !defined(TAMBRIX_FMOD_TAMBRIX_H) && !defined(TAMBRIX_FMODEX_INTERNALS)
#error "include fmod_tambrix.h, not its parts"
#endif

#include "fmod.h"

// Rendering without an audio thread, for benchmarks and exact tests of the
// mixer: the caller's thread pulls the mix itself, frame-exact and
// repeatable.
namespace fmodex {

// Between FMOD_System_Create and FMOD_System_Init: the system will run on the
// nosound output in manual mode, opening no device and starting no thread.
// Audio is mixed only by renderOffline().
FMOD_RESULT setOfflineMode(FMOD_SYSTEM* system, int sampleRate = 48000);

// Mixes the next `frames` frames into `out` (interleaved stereo, 2 * frames
// floats), on the calling thread, exactly as the audio thread would.
FMOD_RESULT renderOffline(FMOD_SYSTEM* system, float* out, int frames);

// The name of the mixing kernels this processor uses ("avx2+fma", "scalar").
const char* mixKernelName();

} // namespace fmodex
