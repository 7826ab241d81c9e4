#pragma once

#include <RtMidi.h>

#include <QByteArray>
#include <QString>

#include <memory>

// The MIDI output of the process: null until midiOutCreate, destroyed by
// midiOutDelete. Every RtMidi error of the functions without "try" is fatal:
// it is logged as "Rtmidi error: ..." and the server ends through
// terminateServer.
extern std::unique_ptr<RtMidiOut> midiOut;

// The version of RtMidi this build was compiled against, from its header.
QString midiLibraryVersion();
// The back end RtMidi picks by default in this build ("alsa", "winmm", "core").
QString midiBackendName();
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
bool tryMidiListPorts();
bool tryMidiOutOpen(unsigned int port);
void midiSend(const QByteArray& message);
void midiOutDelete();
