/*
 * Passes the engine's extra sound requests on to the fmodex functions and the extra FMOD calls,
 * changing types on the way. File lists are rebuilt as fmodex::PreloadFile first, and
 * PreparedSounds keeps the fmodex result behind a pointer so that its users see no fmodex type.
 * Copies made by prepareSoundFiles need no system; they reach one later through the beginPreload
 * overload that takes them. Nothing is remembered here between calls.
 */
#include "SoundSystemExtensions.h"

#include "MasterVolume.h"
#include "fmod_tambrix.h"

#include <utility>

const float MasterVolumeSetting::kMaximum = FMOD_TAMBRIX_MAX_MASTER_VOLUME;

namespace {

// The engine's files as the sound system names them: the same path and
// mode, moved over.
std::vector<fmodex::PreloadFile> systemFiles(std::vector<PreloadFile>&& files)
{
    std::vector<fmodex::PreloadFile> named;
    named.reserve(files.size());
    for (PreloadFile& file : files)
        named.push_back(fmodex::PreloadFile{std::move(file.utf8Path), file.mode});
    return named;
}

} // namespace

void beginPreload(FMOD_SYSTEM* system, std::vector<PreloadFile> files)
{
    // A preload that fails leaves each sound to be decoded when it is created,
    // which reports its own errors: nothing to add here.
    fmodex::beginSoundPreload(system, systemFiles(std::move(files)));
}

void decodeAhead(std::vector<PreloadFile> files)
{
    fmodex::decodeSoundsAhead(systemFiles(std::move(files)));
}

void dropDecodedAhead()
{
    fmodex::dropDecodedAhead();
}

void endPreload(FMOD_SYSTEM* system)
{
    fmodex::endSoundPreload(system);
}

struct PreparedSounds::Contents
{
    fmodex::PreparedSounds sounds;
};

// Defaulted here and not in the header: the unique_ptr can only delete Contents where that type is
// complete.
PreparedSounds::PreparedSounds() = default;
PreparedSounds::~PreparedSounds() = default;
PreparedSounds::PreparedSounds(PreparedSounds&&) noexcept = default;
PreparedSounds& PreparedSounds::operator=(PreparedSounds&&) noexcept = default;

PreparedSounds prepareSoundFiles(const std::vector<PreloadFile>& files, const std::atomic<bool>& cancel)
{
    PreparedSounds prepared;
    prepared.contents = std::make_unique<PreparedSounds::Contents>();
    // systemFiles empties the paths of the list it is given, so it gets a copy and the caller's
    // list stays whole.
    prepared.contents->sounds = fmodex::prepareSoundFiles(systemFiles(std::vector<PreloadFile>(files)), &cancel);
    return prepared;
}

void beginPreload(FMOD_SYSTEM* system, PreparedSounds&& prepared)
{
    // An object that was default-made or moved from has no contents; an empty set is handed over
    // then, not a null dereferenced.
    fmodex::beginSoundPreload(system,
                              prepared.contents ? std::move(prepared.contents->sounds) : fmodex::PreparedSounds());
    prepared.contents.reset();
}

FMOD_RESULT releaseWhenSilent(FMOD_SOUND* sound)
{
    return fmodex::releaseSoundWhenSilent(sound);
}

FMOD_RESULT channelStopWithFade(FMOD_CHANNEL* channel, float milliseconds)
{
    return FMOD_Channel_StopWithFade(channel, milliseconds);
}

FMOD_RESULT channelStartOnBeat(FMOD_CHANNEL* channel, double beat, double gridBeats)
{
    return FMOD_Channel_SetStartBeat(channel, beat, gridBeats);
}

unsigned int outputLatencyFrames(FMOD_SYSTEM* system)
{
    unsigned int frames = 0;
    // A failed call reads as 0 frames, so a caller cannot tell it from an output without latency.
    return FMOD_System_GetOutputLatency(system, &frames) == FMOD_OK ? frames : 0;
}

void closeKeptSoundOutput()
{
    fmodex::closeKeptOutput();
}

long long decodedSampleLimitMiB()
{
    return FMOD_TAMBRIX_MAX_DECODED_BYTES / (1024 * 1024);
}
