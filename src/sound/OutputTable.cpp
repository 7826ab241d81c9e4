#include "OutputTable.h"

#include "fmod_tambrix.h"

#include <QStringList>

#include <utility>

namespace {

const std::pair<const char*, FMOD_OUTPUTTYPE> table[] = {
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
    // What desktops run today, and the names SDL itself gives its drivers,
    // so that a name copied from SDL's documentation works too.
    {"pipewire", FMOD_OUTPUTTYPE_PIPEWIRE},
    {"sndio", FMOD_OUTPUTTYPE_SNDIO},
    {"pulse", FMOD_OUTPUTTYPE_PULSEAUDIO},
    {"dsp", FMOD_OUTPUTTYPE_OSS},
    {"directsound", FMOD_OUTPUTTYPE_DSOUND},
    {"dummy", FMOD_OUTPUTTYPE_NOSOUND},
};

} // namespace

int outputTypeFromName(const QString& name)
{
    for (const auto& [text, type] : table) {
        if (name == QLatin1String(text))
            return type;
    }
    return FMOD_OUTPUTTYPE_AUTODETECT;
}

bool knownOutputName(const QString& name)
{
    for (const auto& entry : table) {
        if (name == QLatin1String(entry.first))
            return true;
    }
    return false;
}

QString outputNameList()
{
    QStringList names;
    for (const auto& entry : table)
        names << QString::fromLatin1(entry.first);
    return names.join(QStringLiteral(", "));
}
