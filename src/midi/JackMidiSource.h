#pragma once

#include <jack/jack.h>

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

// MIDI input from JACK: a client of its own with one MIDI input port,
// connected to the source port chosen, handing every event's bytes to a
// receiver on JACK's process thread.
//
// It stands in for RtMidi's JACK input, which takes every event after a
// system exclusive message that does not end with its own event (a cut-off
// dump, a device unplugged half-way) for more of that message and drops it:
// from then on no note would reach the pads until some event happened to end
// with 0xF7. Here every event stands alone, whatever came before. Ports are
// listed and numbered as RtMidi numbers them, so [System] midiin means the
// same port either way.
class JackMidiSource
{
public:
    // Called on JACK's process thread, so it must not block or allocate.
    using Receiver = void (*)(const std::uint8_t* bytes, std::size_t size, void* data);
    // Called on JACK's notification thread when a port comes or goes or a
    // connection changes; it may only note that and wake someone, since no
    // JACK call may be made there.
    using GraphChanged = void (*)(void* data);

    JackMidiSource(Receiver receiver, GraphChanged graphChanged, void* data);
    ~JackMidiSource();

    JackMidiSource(const JackMidiSource&) = delete;
    JackMidiSource& operator=(const JackMidiSource&) = delete;

    // Opens the client and its port on the JACK server of the environment,
    // without starting one. The error text, or empty when it worked.
    QString start(const char* clientName, const char* portName);
    // The MIDI output ports of every client, in JACK's order.
    QStringList portNames() const;
    // Connects the source port of that full name ("client:port") to ours.
    QString connectFrom(const QString& source);
    bool isConnected() const;

private:
    static int process(jack_nframes_t frames, void* self);
    static void portRegistered(jack_port_id_t, int, void* self);
    static void portConnected(jack_port_id_t, jack_port_id_t, int, void* self);

    Receiver receiver_;
    GraphChanged graphChanged_;
    void* data_;
    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
};
