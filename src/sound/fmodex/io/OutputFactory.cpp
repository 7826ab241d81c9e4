#include "Output.h"

#include "JackOutput.h"
#include "NoSoundOutput.h"
#include "SdlOutput.h"

#include <SDL.h>

namespace fmodex {

bool outputTypeAvailable(int outputType)
{
    switch (outputType) {
    case FMOD_OUTPUTTYPE_AUTODETECT:
        return SDL_GetNumAudioDrivers() > 0;
    case FMOD_OUTPUTTYPE_NOSOUND:
    case FMOD_OUTPUTTYPE_JACK:
        return true;
    default:
        // ASIO and every number without an SDL driver land here as well.
        return SdlOutput::driverCompiledIn(SdlOutput::driverFor(outputType));
    }
}

std::unique_ptr<Output> makeOutput(int outputType)
{
    if (!outputTypeAvailable(outputType))
        return nullptr;
    switch (outputType) {
    case FMOD_OUTPUTTYPE_AUTODETECT:
        return std::make_unique<SdlOutput>();
    case FMOD_OUTPUTTYPE_NOSOUND:
        return std::make_unique<NoSoundOutput>();
    case FMOD_OUTPUTTYPE_JACK:
        return std::make_unique<JackOutput>();
    default:
        return std::make_unique<SdlOutput>(SdlOutput::driverFor(outputType));
    }
}

} // namespace fmodex
