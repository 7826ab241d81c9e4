#include "SoundSystemExtensions.h"

#include "MasterVolume.h"
#include "fmod_tambrix.h"

const float MasterVolumeSetting::kMaximum = FMOD_TAMBRIX_MAX_MASTER_VOLUME;

void beginPreload(FMOD_SYSTEM* system, const std::vector<PreloadFile>& files)
{
    std::vector<fmodex::PreloadFile> decode;
    decode.reserve(files.size());
    for (const PreloadFile& file : files)
        decode.push_back(fmodex::PreloadFile{file.utf8Path.toStdString(), file.mode});
    // A preload that fails leaves each sound to be decoded when it is created,
    // which reports its own errors: nothing to add here.
    fmodex::beginSoundPreload(system, decode);
}

void decodeAhead(const std::vector<PreloadFile>& files)
{
    std::vector<fmodex::PreloadFile> decode;
    decode.reserve(files.size());
    for (const PreloadFile& file : files)
        decode.push_back(fmodex::PreloadFile{file.utf8Path.toStdString(), file.mode});
    fmodex::decodeSoundsAhead(decode);
}

void dropDecodedAhead()
{
    fmodex::dropDecodedAhead();
}

void endPreload(FMOD_SYSTEM* system)
{
    fmodex::endSoundPreload(system);
}

struct DecodedFiles::Contents
{
    fmodex::PreparedSounds sounds;
};

DecodedFiles::DecodedFiles() = default;
DecodedFiles::~DecodedFiles() = default;
DecodedFiles::DecodedFiles(DecodedFiles&&) noexcept = default;
DecodedFiles& DecodedFiles::operator=(DecodedFiles&&) noexcept = default;

DecodedFiles decodeFiles(const std::vector<PreloadFile>& files, const std::atomic<bool>& cancel)
{
    DecodedFiles decoded;
    std::vector<fmodex::PreloadFile> decode;
    decode.reserve(files.size());
    for (const PreloadFile& file : files)
        decode.push_back(fmodex::PreloadFile{file.utf8Path.toStdString(), file.mode});
    decoded.contents = std::make_unique<DecodedFiles::Contents>();
    decoded.contents->sounds = fmodex::prepareSoundFiles(decode, &cancel);
    return decoded;
}

void beginPreload(FMOD_SYSTEM* system, DecodedFiles&& decoded)
{
    fmodex::beginSoundPreload(system,
                              decoded.contents ? std::move(decoded.contents->sounds) : fmodex::PreparedSounds());
    decoded.contents.reset();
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
