#pragma once

#include <QVariant>

// [System] volume of the main settings: the master gain of the sound system,
// 1.0 when the key is missing. A value that is no number, not finite,
// negative or above the sound system's largest master volume is not used:
// 0 would silence every pad without a word, so such a value counts as a
// mistake and the default stands instead.
struct MasterVolumeSetting
{
    static constexpr float kDefault = 1.0f;
    // The sound system's largest master volume. Defined where the engine
    // reads the sound system's own limits (SoundSystemExtensions.cpp), so
    // that this file needs fmod.h alone.
    static const float kMaximum;

    float volume = kDefault; // what to use
    bool valid = true;       // false when the text was refused
};

MasterVolumeSetting masterVolumeFromSetting(const QVariant& value);
