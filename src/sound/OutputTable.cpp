/*
 * Maps output names to sound system types through one constant table, which the lookup, the name
 * check, the name list and the advice text all scan from the top. Several names may share a type,
 * so the table's order decides which of them the advice shows. An unknown name and "auto" both
 * give autodetection, so a caller that must tell them apart asks knownOutputName as well.
 */
#include "OutputTable.h"

#include "fmod_tambrix.h"

#include <QStringList>

#include <utility>

namespace {

// Keep the preferred name of a type above its aliases: noSoundAdvice takes the first it meets, so
// "pulseaudio" is offered and "pulse" is skipped.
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

QString noSoundAdvice(const QString& output)
{
    // A throwaway system tells which outputs it has at all; it opens none.
    QStringList usable;
    // If no system can be created, usable stays empty and the text says "none besides JACK".
    FMOD_SYSTEM* probe = nullptr;
    if (FMOD_System_Create(&probe) == FMOD_OK) {
        QList<int> seen;
        for (const auto& [text, type] : table) {
            if (type == FMOD_OUTPUTTYPE_AUTODETECT || type == FMOD_OUTPUTTYPE_NOSOUND || type == FMOD_OUTPUTTYPE_JACK ||
                seen.contains(type))
                continue;
            // Noted before the attempt, so a type that was refused is not tried again under its
            // alias.
            seen << type;
            if (FMOD_System_SetOutput(probe, type) == FMOD_OK)
                usable << QString::fromLatin1(text);
        }
        FMOD_System_Release(probe);
    }
    // The separator repeats the key, so alsa and oss read "output=alsa, output=oss", each ready to
    // copy.
    const QString others = usable.isEmpty() ? QStringLiteral("none besides JACK")
                                            : QStringLiteral("output=") + usable.join(QStringLiteral(", output="));
    return QStringLiteral("No sound: the audio output ([System] output=") + output +
           QStringLiteral(") cannot be opened, so the pads are silent. Try another output in tambrix.ini: this "
                          "machine has ") +
           others +
           QStringLiteral("; output=jack plays through a running JACK server; output=nosound runs without "
                          "sound on purpose.");
}
