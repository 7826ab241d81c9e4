#pragma once

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// A JACK client with one MIDI output port, "out", that plays the part of a
// MIDI controller: it sends the events the test hands it, in order, each
// exactly as given (any bytes, of any length, several to a cycle). The test
// thread appends into storage allocated up front and publishes each event
// with one atomic store; the process thread writes what it finds into the
// port's buffer, as much as fits in a cycle, the rest in the next ones.
class JackMidiSender
{
public:
    // Connects to the default server (JACK_DEFAULT_SERVER) without starting
    // one, registers "out" and activates.
    explicit JackMidiSender(const std::string& clientName, std::size_t capacityBytes = 1 << 20,
                            std::size_t capacityEvents = 1 << 16);
    ~JackMidiSender();

    JackMidiSender(const JackMidiSender&) = delete;
    JackMidiSender& operator=(const JackMidiSender&) = delete;

    bool running() const { return client_ != nullptr; }
    // "client:out".
    std::string portName() const;

    // Queues one event; false when the storage is used up.
    bool send(const std::vector<unsigned char>& bytes);
    // Polls until every queued event has been written to the port.
    bool waitUntilSent(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Polls until another client has connected the port.
    bool waitForConnection(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Events larger than a whole port buffer, which could never be sent.
    std::size_t skipped() const { return skipped_.load(std::memory_order_acquire); }

private:
    static int process(jack_nframes_t frames, void* self);

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::vector<unsigned char> bytes_;
    std::vector<std::pair<std::size_t, std::size_t>> events_; // offset and size in bytes_
    std::size_t used_ = 0;                                    // bytes taken; the test thread's own
    std::atomic<std::size_t> queued_{0};
    std::atomic<std::size_t> sent_{0};
    std::atomic<std::size_t> skipped_{0};
};
