/*
 * Stateless mappings in two directions: internal statuses go out as FMOD_RESULT codes, and the
 * interface's output numbers come in as OutputType values. Each has an answer for every input,
 * unmatched values included.
 */
#include "IoTranslation.h"

namespace fmodex {

FMOD_RESULT resultOf(DecodeStatus status) noexcept
{
    switch (status) {
    case DecodeStatus::Ok:
        return FMOD_OK;
    case DecodeStatus::NotFound:
        return FMOD_ERR_FILE_NOTFOUND;
    case DecodeStatus::Format:
        return FMOD_ERR_FORMAT;
    case DecodeStatus::Broken:
        return FMOD_ERR_FILE_BAD;
    case DecodeStatus::Memory:
        return FMOD_ERR_MEMORY;
    }
    // Reached only when no case matches. Without a default label, compilers that check enum
    // switches can warn about a status added but not mapped here.
    return FMOD_ERR_INTERNAL;
}

FMOD_RESULT resultOf(OutputStatus status) noexcept
{
    // All failures collapse into one code, so tell them apart before converting.
    return status == OutputStatus::Ok ? FMOD_OK : FMOD_ERR_OUTPUT_INIT;
}

std::optional<OutputType> outputTypeFor(int outputType) noexcept
{
    switch (outputType) {
    case FMOD_OUTPUTTYPE_AUTODETECT:
        return OutputType::Autodetect;
    case FMOD_OUTPUTTYPE_NOSOUND:
        return OutputType::NoSound;
    case FMOD_OUTPUTTYPE_JACK:
        return OutputType::Jack;
    case FMOD_OUTPUTTYPE_ASIO:
        return OutputType::Asio;
    case FMOD_OUTPUTTYPE_OSS:
        return OutputType::Oss;
    case FMOD_OUTPUTTYPE_ALSA:
        return OutputType::Alsa;
    case FMOD_OUTPUTTYPE_ESD:
        return OutputType::Esd;
    case FMOD_OUTPUTTYPE_PULSEAUDIO:
        return OutputType::PulseAudio;
    case FMOD_OUTPUTTYPE_DSOUND:
        return OutputType::DirectSound;
    case FMOD_OUTPUTTYPE_WINMM:
        return OutputType::WinMM;
    case FMOD_OUTPUTTYPE_WASAPI:
        return OutputType::Wasapi;
    case FMOD_OUTPUTTYPE_COREAUDIO:
        return OutputType::CoreAudio;
    case FMOD_OUTPUTTYPE_OPENSL:
        return OutputType::OpenSL;
    case FMOD_OUTPUTTYPE_AUDIOTRACK:
        return OutputType::AudioTrack;
    case FMOD_OUTPUTTYPE_PIPEWIRE:
        return OutputType::PipeWire;
    case FMOD_OUTPUTTYPE_SNDIO:
        return OutputType::Sndio;
    // A plain int can hold any number; the empty result keeps unmatched ones distinct from
    // Autodetect, which is a valid choice.
    default:
        return std::nullopt;
    }
}

} // namespace fmodex
