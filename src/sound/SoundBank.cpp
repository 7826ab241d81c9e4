#include "SoundBank.h"

#include "NoteTable.h"
#include "SoundSystem.h"

#include <QByteArray>

std::map<int, FMOD_SOUND*> buttonSounds;
std::map<int, float> buttonPitch;
std::map<int, FMOD_CHANNEL*> buttonChannels;

namespace {

// Decode the whole file now, at preset load time, so that a press opens no file.
constexpr FMOD_MODE loadBits = FMOD_CREATESAMPLE | FMOD_ACCURATETIME;

} // namespace

void soundLoad(int button, const QString& path, FMOD_MODE mode, const QString& note)
{
    FMOD_SOUND*& sound = buttonSounds[button];
    const QByteArray utf8Path = path.toUtf8();
    // An earlier sound of this button is not released: it belongs to the
    // system and ends with it.
    fmodResult = FMOD_System_CreateSound(fmodSystem, utf8Path.constData(), mode | loadBits, nullptr, &sound);
    fmodCheck(fmodResult, 64);
    noteLookup(buttonPitch[button], note);
}

void soundPlay(int button, bool backwards, FMOD_CHANNELINDEX channelIndex)
{
    // The entry goes in as the channel to reuse and receives the channel used.
    FMOD_CHANNEL*& channel = buttonChannels[button];
    FMOD_SOUND* sound = buttonSounds[button];
    // Started paused, so the first block heard already has the button's pitch.
    fmodResult = FMOD_System_PlaySound(fmodSystem, channelIndex, sound, true, &channel);
    fmodCheck(fmodResult, 73);

    float frequency = 0.0f;
    fmodResult = FMOD_Channel_GetFrequency(channel, &frequency);
    fmodCheck(fmodResult, 75);

    float rate = buttonPitch[button] * frequency;
    if (backwards)
        rate = -rate; // a negative rate plays the sample in reverse
    fmodResult = FMOD_Channel_SetFrequency(channel, rate);
    fmodCheck(fmodResult, 83);

    fmodResult = FMOD_Channel_SetPaused(channel, false);
    fmodCheck(fmodResult, 85);
    // The only update of the sound system: the server has no timer for it.
    fmodResult = FMOD_System_Update(fmodSystem);
    fmodCheck(fmodResult, 89);
}

void soundStop(int button)
{
    fmodResult = FMOD_Channel_Stop(buttonChannels[button]);
    fmodCheck(fmodResult, 95);
}

void soundStopButtons(int first, int last)
{
    FMOD_RESULT firstFailure = FMOD_OK;
    for (auto it = buttonChannels.lower_bound(first); it != buttonChannels.end() && it->first <= last; ++it) {
        if (!it->second)
            continue;
        const FMOD_RESULT result = FMOD_Channel_Stop(it->second);
        if (result != FMOD_OK && firstFailure == FMOD_OK)
            firstFailure = result;
    }
    if (firstFailure != FMOD_OK) {
        fmodResult = firstFailure;
        fmodCheck(fmodResult, 95);
    }
}

void soundSetVolume(int button, float volume)
{
    fmodResult = FMOD_Channel_SetVolume(buttonChannels[button], volume);
    fmodCheck(fmodResult, 101);
}

void soundSetPan(int button, float pan)
{
    fmodResult = FMOD_Channel_SetPan(buttonChannels[button], pan);
    fmodCheck(fmodResult, 107);
}
