#pragma once

#include "SoundSystem.h"

// The real sound engine on the output that mixes on its own clock and plays
// nowhere, for the length of one test. Closing it empties the engine's tables.
class SoundEngineRun
{
public:
    SoundEngineRun() { soundSystemInit(FMOD_OUTPUTTYPE_NOSOUND, 1024, 4); }
    ~SoundEngineRun() { soundSystemClose(); }

    SoundEngineRun(const SoundEngineRun&) = delete;
    SoundEngineRun& operator=(const SoundEngineRun&) = delete;
};
