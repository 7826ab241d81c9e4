/*
 * Queues MIDI events from the test thread and writes them to a JACK output port from the process
 * callback. send() packs the bytes end to end in bytes_, notes offset and size in events_, then
 * raises queued_; process() follows behind with sent_. Neither store is reused after sending, so
 * both capacities apply to the object's whole lifetime.
 */
#include "JackMidiSender.h"

#include <jack/midiport.h>

#include <cstring>
#include <thread>

JackMidiSender::JackMidiSender(const std::string& clientName, std::size_t capacityBytes, std::size_t capacityEvents)
    : bytes_(capacityBytes)
    , events_(capacityEvents)
{
    jack_status_t status;
    client_ = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    if (!client_)
        return;
    port_ = jack_port_register(client_, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client_, &JackMidiSender::process, this);
    if (!port_ || jack_activate(client_) != 0) {
        jack_client_close(client_);
        client_ = nullptr;
    }
}

JackMidiSender::~JackMidiSender()
{
    if (client_)
        jack_client_close(client_);
}

std::string JackMidiSender::portName() const
{
    return port_ ? jack_port_name(port_) : std::string();
}

bool JackMidiSender::send(const std::vector<unsigned char>& bytes)
{
    const std::size_t index = queued_.load(std::memory_order_relaxed);
    // used_ never exceeds the size of bytes_, so the subtraction cannot wrap.
    if (index == events_.size() || bytes.size() > bytes_.size() - used_)
        return false;
    std::memcpy(bytes_.data() + used_, bytes.data(), bytes.size());
    // With 3 bytes already used, a 3-byte event is stored as {3, 3} and used_ becomes 6.
    events_[index] = {used_, bytes.size()};
    used_ += bytes.size();
    // Raised last, so that the callback cannot see the index before the bytes and the entry are in
    // place.
    queued_.store(index + 1, std::memory_order_release);
    return true;
}

bool JackMidiSender::waitUntilSent(std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Skipped events advance sent_ too, so they do not hold up this wait.
    while (sent_.load(std::memory_order_acquire) < queued_.load(std::memory_order_relaxed)) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool JackMidiSender::waitForConnection(std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!port_ || jack_port_connected(port_) == 0) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int JackMidiSender::process(jack_nframes_t frames, void* self)
{
    auto& sender = *static_cast<JackMidiSender*>(self);
    void* buffer = jack_port_get_buffer(sender.port_, frames);
    // JACK wants an output MIDI buffer cleared in each cycle before events are written to it.
    jack_midi_clear_buffer(buffer);
    std::size_t sent = sender.sent_.load(std::memory_order_relaxed);
    const std::size_t queued = sender.queued_.load(std::memory_order_acquire);
    while (sent < queued) {
        const auto [offset, size] = sender.events_[sent];
        // A buffer holds its events and some bookkeeping; an event that
        // would not fit even into an empty one is passed over.
        if (size == 0 || size > jack_midi_max_event_size(buffer)) {
            // The maximum size reported shrinks as the buffer fills. An event too large for what
            // is left therefore waits for the next cycle, where it comes first and is either
            // written or skipped.
            if (jack_midi_get_event_count(buffer) != 0)
                break; // only an empty buffer tells whether it ever fits
            // All events are written at frame 0 of the cycle, which keeps them in queue order; a
            // failed write leaves the event for the next cycle.
            sender.skipped_.fetch_add(1, std::memory_order_release);
        } else if (jack_midi_event_write(buffer, 0, sender.bytes_.data() + offset, size) != 0) {
            break;
        }
        ++sent;
    }
    sender.sent_.store(sent, std::memory_order_release);
    return 0;
}
