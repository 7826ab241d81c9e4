#pragma once

// The value handleCommandLine returns when the server is to start.
constexpr int startServer = -1;

// Parses the options, prints help, version or the MIDI ports when asked, or
// takes the home directory and writes the banner. Returns startServer when the
// server goes on, otherwise the exit status to end the process with.
int handleCommandLine(int argc, char* argv[]);
