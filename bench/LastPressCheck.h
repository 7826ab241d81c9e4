#pragma once

#include <cstdint>

// Whether the server still plays after a soak: its JACK output ports are
// captured until they fall quiet (what the soak started has ended or been let
// go), then pad 1 is tapped and the next half second is looked at.
struct LastPressCheck
{
    bool captured = false;  // the capture client could connect to the ports
    bool quiet = false;     // a 100 ms window below -80 dBFS came within 20 s
    double quietAfter = -1; // seconds until that window ended
    float quietPeak = 0;    // peak of the last window looked at
    float tapPeak = 0;      // peak in the half second after the press
    bool sounded = false;   // tapPeak above -40 dBFS
};

// Needs the server's client "tambrix" on the JACK server of this process.
LastPressCheck checkLastPress(std::uint16_t serverPort);
