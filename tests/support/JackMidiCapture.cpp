/*
 * Opens a JACK client whose process callback copies incoming MIDI events into preallocated slots,
 * while the test thread polls and reads them back. The atomic count_ is the handover point: slots
 * below it are complete and are not written again, so readers need no lock. Slots are not
 * recycled, so the capacity bounds what one object records in its lifetime.
 */
#include "JackMidiCapture.h"

#include <jack/midiport.h>

#include <cstring>
#include <thread>

JackMidiCapture::JackMidiCapture(const std::string& clientName, int portCount, std::size_t capacity)
    : slots_(capacity)
{
    jack_status_t status;
    client_ = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    if (!client_)
        return;
    // The ports must all be in ports_ before activation, because the callback walks that vector
    // without a lock.
    for (int i = 0; i < portCount; ++i) {
        const std::string name = "in_" + std::to_string(i + 1);
        jack_port_t* port = jack_port_register(client_, name.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        if (!port) {
            jack_client_close(client_);
            client_ = nullptr;
            return;
        }
        ports_.push_back(port);
    }
    jack_set_process_callback(client_, &JackMidiCapture::process, this);
    if (jack_activate(client_) != 0) {
        jack_client_close(client_);
        client_ = nullptr;
    }
}

JackMidiCapture::~JackMidiCapture()
{
    // Closing the client ends the callbacks before the members they write to are destroyed.
    if (client_)
        jack_client_close(client_);
}

std::vector<std::string> JackMidiCapture::portNames() const
{
    std::vector<std::string> names;
    for (jack_port_t* port : ports_)
        names.emplace_back(jack_port_name(port));
    return names;
}

std::vector<std::string> JackMidiCapture::connections(int port) const
{
    std::vector<std::string> names;
    // JACK returns a null-terminated array, or null when nothing is connected, and the caller
    // releases it with jack_free. An index outside ports_ throws from at().
    const char** connected = jack_port_get_all_connections(client_, ports_.at(port));
    for (const char** name = connected; name && *name; ++name)
        names.emplace_back(*name);
    jack_free(connected);
    return names;
}

bool JackMidiCapture::waitForConnection(int port, const std::string& source, std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The connections are looked at before the clock, so even a zero timeout checks once.
        for (const std::string& name : connections(port))
            if (name == source)
                return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int JackMidiCapture::process(jack_nframes_t frames, void* self)
{
    auto& capture = *static_cast<JackMidiCapture*>(self);
    // Only this thread writes slots and count_, so a relaxed load of its own
    // count is enough; the release store publishes the slot to readers.
    std::size_t count = capture.count_.load(std::memory_order_relaxed);
    // Ports are read one after another, so within a cycle the events of port 0 are stored before
    // those of port 1.
    for (std::size_t p = 0; p < capture.ports_.size(); ++p) {
        void* buffer = jack_port_get_buffer(capture.ports_[p], frames);
        const jack_nframes_t events = jack_midi_get_event_count(buffer);
        for (jack_nframes_t e = 0; e < events; ++e) {
            jack_midi_event_t event;
            if (jack_midi_event_get(&event, buffer, e) != 0)
                continue;
            // An event of 256 bytes still fits and one of 257 is dropped. After an oversized event
            // recording goes on, but once the slots are full each later event is only counted.
            if (count == capture.slots_.size() || event.size > maxMessageSize) {
                capture.dropped_.fetch_add(1, std::memory_order_release);
                continue;
            }
            Slot& slot = capture.slots_[count];
            slot.port = static_cast<int>(p);
            slot.size = event.size;
            std::memcpy(slot.data, event.buffer, event.size);
            capture.count_.store(++count, std::memory_order_release);
        }
    }
    return 0;
}

std::vector<JackMidiCapture::Message> JackMidiCapture::messages() const
{
    // The acquire load pairs with the release store in process(), so the slots below this count
    // can be read while recording continues.
    const std::size_t count = count_.load(std::memory_order_acquire);
    std::vector<Message> result;
    result.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Slot& slot = slots_[i];
        result.push_back({slot.port, std::vector<unsigned char>(slot.data, slot.data + slot.size)});
    }
    return result;
}

bool JackMidiCapture::waitForMessages(std::size_t count, std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Only stored events count here, so dropped ones do not help to reach the number.
    while (count_.load(std::memory_order_acquire) < count) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
