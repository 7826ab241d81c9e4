#pragma once

#include "fmod.h"

#include <QString>

#include <map>

// Per-button state of the sound engine. Reads go through operator[], so every
// operation leaves an entry (null handle, ratio 0.0) for the button it touched.
extern std::map<int, FMOD_SOUND*> buttonSounds;
extern std::map<int, float> buttonPitch;
extern std::map<int, FMOD_CHANNEL*> buttonChannels;

void soundLoad(int button, const QString& path, FMOD_MODE mode, const QString& note);
void soundPlay(int button, bool backwards, FMOD_CHANNELINDEX channelIndex);
void soundStop(int button);
void soundSetVolume(int button, float volume);
void soundSetPan(int button, float pan);
