#pragma once

#include <RtMidi.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// The MIDI output of the process: null until midiOutCreate, destroyed by
// midiOutDelete. Every RtMidi error of the functions without "try" is fatal:
// it is logged as "Rtmidi error: ..." and the server ends through
// terminateServer.
extern std::unique_ptr<RtMidiOut> midiOut;

// The version of RtMidi this build was compiled against, from its header.
QString midiLibraryVersion();
// The back end RtMidi tries first in this build ("alsa" on Linux, "winmm",
// "core"): the one asked for by RtMidi::UNSPECIFIED unless it has no ports.
QString midiBackendName();
// RtMidi's short name of a back end ("alsa", "jack").
QString midiApiName(RtMidi::Api api);
// The back end midiOut runs on; before midiOutCreate, or after it failed, the
// one that was asked for (the first compiled one for RtMidi::UNSPECIFIED).
QString midiBackendInUse(RtMidi::Api requested = RtMidi::UNSPECIFIED);
// The back ends this RtMidi build has, in RtMidi's order, without its dummy.
std::vector<RtMidi::Api> midiCompiledApis();
// The name every back end shows the server's MIDI output under.
extern const char* const midiClientName;
// Maps a back-end name as RtMidi spells it ("alsa", "jack", ...) to its API;
// empty or unknown names give RtMidi::UNSPECIFIED.
RtMidi::Api midiApiFromName(const QString& name);

void midiOutCreate(RtMidi::Api api = RtMidi::UNSPECIFIED);
void midiListPorts();
void midiOutOpen(unsigned int port);

// The same three steps for a caller that decides itself what an error means
// (a run that came from a preset switch goes back to the preset before): the
// error is logged as "Rtmidi error: ..." and false is returned.
bool tryMidiOutCreate(RtMidi::Api api = RtMidi::UNSPECIFIED);
// The same, silent: the error text, or an empty string when it worked.
QString midiOutCreateError(RtMidi::Api api = RtMidi::UNSPECIFIED);
void reportMidiError(const QString& text);
bool tryMidiListPorts();
bool tryMidiOutOpen(unsigned int port);
void midiSend(const QByteArray& message);
void midiOutDelete();
