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
// Stops the last channel of every button from first to last that has been
// played. Buttons never played are passed over, and however many stops fail
// (a one-shot that has ended, say) the failure is reported once, with the
// first result: a "stop all" on a huge grid must neither walk every pad nor
// write a line for each.
void soundStopButtons(int first, int last);
void soundSetVolume(int button, float volume);
void soundSetPan(int button, float pan);
