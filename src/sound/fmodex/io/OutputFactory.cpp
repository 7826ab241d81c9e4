/*
 * Maps each output type to the class that plays it, and answers beforehand whether that can work.
 */
#include "Output.h"

#include "JackOutput.h"
#include "NoSoundOutput.h"
#include "SdlOutput.h"

#include <SDL.h>

namespace fmodex {

bool outputTypeAvailable(OutputType outputType)
{
    switch (outputType) {
    case OutputType::Autodetect:
        return SDL_GetNumAudioDrivers() > 0;
    case OutputType::NoSound:
    // True even with no JACK server running; that shows only when start() fails.
    case OutputType::Jack:
        return true;
    default:
        // ASIO and every number without an SDL driver land here as well.
        return SdlOutput::driverCompiledIn(SdlOutput::driverFor(outputType));
    }
}

std::unique_ptr<Output> makeOutput(OutputType outputType)
{
    // Also keeps the null that driverFor() returns for types like Asio from reaching SdlOutput's
    // std::string parameter below.
    if (!outputTypeAvailable(outputType))
        return nullptr;
    switch (outputType) {
    case OutputType::Autodetect:
        return std::make_unique<SdlOutput>();
    case OutputType::NoSound:
        return std::make_unique<NoSoundOutput>();
    case OutputType::Jack:
        return std::make_unique<JackOutput>();
    default:
        return std::make_unique<SdlOutput>(SdlOutput::driverFor(outputType));
    }
}

} // namespace fmodex
