#pragma once

#include "fmod.h"

#include <functional>

// Which pads sound now, for whoever shows it (the pad page). Nothing is
// counted until someone watches: then the engine asks the sound system to
// report the end of every voice it starts (a channel end callback) and counts
// the voices of each button, so a one-shot hit several times sounds until its
// last voice ends. The ends are reported by FMOD_System_Update, which the
// engine then calls every padVoiceUpdateMilliseconds while a watched voice
// sounds, so a sound that ends with nobody pressing is seen too.
//
// playing is true at every start of the button's sound, false once its last
// voice has ended (by itself, a stop, a takeover, the system's close).
using PadSoundListener = std::function<void(int button, bool playing)>;

// Null stops watching. Starting to watch reports, as playing, the buttons
// whose last channel sounds now.
void soundWatchPads(PadSoundListener listener);

constexpr int padVoiceUpdateMilliseconds = 25;

// Called by the sound bank for every start and by the system's close.
void padVoiceStarted(int button, FMOD_CHANNEL* channel);
void padVoicesEndAll();
