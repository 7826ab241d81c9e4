/*
 * Turns a configured output name into an FMOD output type by searching a fixed table from the top.
 */
#include "OutputTable.h"

#include "fmod.h"

#include <utility>

int outputTypeFromName(const QString& name)
{
    static const std::pair<const char*, FMOD_OUTPUTTYPE> table[] = {
        {"auto", FMOD_OUTPUTTYPE_AUTODETECT},
        {"audiotrack", FMOD_OUTPUTTYPE_AUDIOTRACK},
        {"opensl", FMOD_OUTPUTTYPE_OPENSL},
        {"alsa", FMOD_OUTPUTTYPE_ALSA},
        {"oss", FMOD_OUTPUTTYPE_OSS},
        {"pulseaudio", FMOD_OUTPUTTYPE_PULSEAUDIO},
        {"esd", FMOD_OUTPUTTYPE_ESD},
        {"dsound", FMOD_OUTPUTTYPE_DSOUND},
        {"winmm", FMOD_OUTPUTTYPE_WINMM},
        {"wasapi", FMOD_OUTPUTTYPE_WASAPI},
        {"asio", FMOD_OUTPUTTYPE_ASIO},
        {"coreaudio", FMOD_OUTPUTTYPE_COREAUDIO},
        // Our own outputs: plays nowhere (tests, headless machines), and JACK.
        {"nosound", FMOD_OUTPUTTYPE_NOSOUND},
        {"jack", FMOD_OUTPUTTYPE_JACK},
    };
    for (const auto& [text, type] : table) {
        if (name == QLatin1String(text))
            return type;
    }
    // "ALSA" matches no row and ends here, as does an empty name. The result equals that of
    // "auto", so a caller that wants to report an unknown name has to check it separately.
    return FMOD_OUTPUTTYPE_AUTODETECT;
}
