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

FMOD_RESULT channelStopWithFade(FMOD_CHANNEL* channel, float milliseconds)
{
    return FMOD_Channel_StopWithFade(channel, milliseconds);
}

void closeKeptSoundOutput()
{
    fmodex::closeKeptOutput();
}

long long decodedSampleLimitMiB()
{
    return FMOD_TAMBRIX_MAX_DECODED_BYTES / (1024 * 1024);
}
