#pragma once

#include "CallStep.h"
#include "fmod.h"

#include <functional>

// The one sound system object of the process and the result of the last call
// made on it. Every result goes through fmodCheck, which logs failures with the
// call's fixed number; nothing here throws or stops the server.
extern FMOD_SYSTEM* fmodSystem;
extern FMOD_RESULT fmodResult;

void fmodCheck(FMOD_RESULT result, CallStep step);

void soundSystemInit(int outputType, unsigned int bufferLength, int numBuffers);
void soundVersionCheck();
void soundSystemClose();

// The master volume of the sound system (its master channel group), applied
// to the sum of all pads before the limiter.
void soundSetMasterVolume(float volume);

// While a sound system is up and an event loop runs, the engine looks at it
// a few times a second, so that a lost audio output and its return are
// logged when they happen, not at the next press.
constexpr int outputWatchMilliseconds = 500;

// Whether the pads are heard: the output opened at the start of the run and
// has not been lost since (a lost JACK server), or has been found again.
bool soundOutputHeard();
// Told of every change of soundOutputHeard() after the start; null stops it.
// Called from FMOD_System_Update on the event loop's thread.
void soundWatchOutput(std::function<void(bool heard)> listener);
