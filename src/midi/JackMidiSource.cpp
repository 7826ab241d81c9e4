/*
 * Opens a JACK client with one MIDI input port and passes each non-empty event to the receiver
 * from the process callback. start must succeed first: until then portNames gives an empty list
 * and connectFrom an error. JACK calls static functions that find the object again through the
 * self pointer, so the object must outlive the open client.
 */
#include "JackMidiSource.h"

#include <jack/midiport.h>

JackMidiSource::JackMidiSource(Receiver receiver, GraphChanged graphChanged, void* data)
    : receiver_(receiver)
    , graphChanged_(graphChanged)
    , data_(data)
{ }

JackMidiSource::~JackMidiSource()
{
    // Deactivates first, so the process thread is done before anything goes.
    if (client_)
        jack_client_close(client_);
}

QString JackMidiSource::start(const char* clientName, const char* portName)
{
    jack_status_t status;
    client_ = jack_client_open(clientName, JackNoStartServer, &status);
    if (!client_)
        return QStringLiteral("JackMidiSource: the JACK server is not running");
    port_ = jack_port_register(client_, portName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    // The callbacks are set before jack_activate, because JACK does not accept them on an active
    // client.
    if (!port_ || jack_set_process_callback(client_, &JackMidiSource::process, this) != 0 ||
        jack_set_port_registration_callback(client_, &JackMidiSource::portRegistered, this) != 0 ||
        jack_set_port_connect_callback(client_, &JackMidiSource::portConnected, this) != 0 ||
        jack_activate(client_) != 0) {
        jack_client_close(client_);
        // Cleared so that the destructor does not close the client again and the other methods see
        // a source that is not started.
        client_ = nullptr;
        port_ = nullptr;
        return QStringLiteral("JackMidiSource: the MIDI input port cannot be made");
    }
    return QString();
}

QStringList JackMidiSource::portNames() const
{
    QStringList names;
    if (!client_)
        return names;
    // Sources are output ports in JACK's terms. The result is null when none matches, which the
    // loop condition covers.
    const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
    for (const char** port = ports; port && *port; ++port)
        names << QString::fromUtf8(*port);
    jack_free(ports);
    return names;
}

QString JackMidiSource::connectFrom(const QString& source)
{
    if (!client_)
        return QStringLiteral("JackMidiSource: not started");
    const int result = jack_connect(client_, source.toUtf8().constData(), jack_port_name(port_));
    // jack_connect also returns nonzero (EEXIST) for a connection that already stands, so a
    // nonzero result counts as an error only while our port has no connection.
    if (result != 0 && !isConnected())
        return "JackMidiSource: cannot connect '" + source + "' (JACK error " + QString::number(result) + ")";
    return QString();
}

bool JackMidiSource::isConnected() const
{
    return port_ && jack_port_connected(port_) > 0;
}

int JackMidiSource::process(jack_nframes_t frames, void* self)
{
    auto& source = *static_cast<JackMidiSource*>(self);
    void* buffer = jack_port_get_buffer(source.port_, frames);
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    for (jack_nframes_t i = 0; i < count; ++i) {
        jack_midi_event_t event;
        // The bytes lie in the port's buffer, valid only during this cycle: a receiver that needs
        // them later must copy them.
        if (jack_midi_event_get(&event, buffer, i) == 0 && event.size > 0)
            source.receiver_(event.buffer, event.size, source.data_);
    }
    return 0;
}

void JackMidiSource::portRegistered(jack_port_id_t, int, void* self)
{
    auto& source = *static_cast<JackMidiSource*>(self);
    source.graphChanged_(source.data_);
}

void JackMidiSource::portConnected(jack_port_id_t, jack_port_id_t, int, void* self)
{
    auto& source = *static_cast<JackMidiSource*>(self);
    source.graphChanged_(source.data_);
}
