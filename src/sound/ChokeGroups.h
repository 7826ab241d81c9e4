#pragma once

#include "fmod.h"

#include <QString>

#include <vector>

// Choke groups: a press of a pad in a group fades out what the other pads of
// the group still ring (a closed hi-hat cuts the open one), whichever
// controller played them. The engine keeps, per group, the voices started in
// it that may still ring, all of them (with channelmode free a pad may ring
// on several), and forgets the ones that ended whenever the group is
// pressed, so a press costs only what still rings.

// The fade when neither the pad nor [Global] names one, and the longest.
constexpr float kDefaultChokeFadeMs = 5.0f;
constexpr float kMaxChokeFadeMs = 10000.0f;

// Fades out over fadeMs every voice of `group` that a pad other than
// `button` still rings, and forgets them; the button's own voices are left
// to its channel mode. Returns the pads that were ringing, each once.
// Nothing for the empty group.
std::vector<int> chokeGroupPress(const QString& group, int button, float fadeMs);

// The voice the button has just started on `channel` rings in the group.
void chokeGroupJoin(const QString& group, int button, FMOD_CHANNEL* channel);

// Forgets every group: their voices ended with the sound system.
void chokeGroupsClear();
