#pragma once

namespace fmodex {

// The audio outputs this folder can open: SDL's own choice, one of SDL's
// drivers by name, the silent output and our JACK client. The sound system
// maps its interface's output numbers onto these.
enum class OutputType {
    Autodetect, // SDL's own order of drivers
    NoSound,    // mixes on its own clock, plays nowhere
    Jack,
    Asio, // no SDL driver: never available
    Oss,
    Alsa,
    Esd,
    PulseAudio,
    DirectSound,
    WinMM,
    Wasapi,
    CoreAudio,
    OpenSL,
    AudioTrack,
    PipeWire,
    Sndio,
};

} // namespace fmodex
