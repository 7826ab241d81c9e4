#pragma once

#include "JackServer.h"

// One private JACK server (dummy driver, 64-frame period, 48 kHz) for all
// the JACK benchmarks of a run: libjack in a process does not reconnect to
// a second server once the first has gone, so the rows share one.
inline JackServer& benchJackServer()
{
    static JackServer server(64, 48000);
    return server;
}
