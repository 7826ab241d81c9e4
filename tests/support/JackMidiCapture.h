#pragma once

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

// A JACK client with a number of MIDI input ports that records every MIDI
// event arriving on them, for tests that send MIDI through a real server.
// The process thread writes into storage allocated up front and publishes
// each event with one atomic store, so it never locks or allocates.
class JackMidiCapture
{
public:
    struct Message
    {
        int port;                         // index of the input port, from 0
        std::vector<unsigned char> bytes; // the whole event as it arrived
    };

    // Connects to the default server (JACK_DEFAULT_SERVER) without starting
    // one, registers ports "in_1" .. "in_<portCount>" and activates.
    explicit JackMidiCapture(const std::string& clientName, int portCount, std::size_t capacity = 1024);
    ~JackMidiCapture();

    JackMidiCapture(const JackMidiCapture&) = delete;
    JackMidiCapture& operator=(const JackMidiCapture&) = delete;

    bool running() const { return client_ != nullptr; }
    // Full port names ("client:in_1", ...), in registration order.
    std::vector<std::string> portNames() const;

    // Full names of the ports connected to input port `port`.
    std::vector<std::string> connections(int port) const;
    // Polls until input port `port` is connected to `source` (a full port
    // name) or the timeout passes. A connection made by another client shows
    // here once the server has taken it into its graph.
    bool waitForConnection(int port, const std::string& source,
                           std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    // What has arrived so far, in arrival order.
    std::vector<Message> messages() const;
    // Polls until at least count events have arrived or the timeout passes.
    bool waitForMessages(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // Events that did not fit into the storage, or were longer than a slot.
    std::size_t dropped() const { return dropped_.load(std::memory_order_acquire); }

    static constexpr std::size_t maxMessageSize = 256;

private:
    struct Slot
    {
        int port;
        std::size_t size;
        unsigned char data[maxMessageSize];
    };

    static int process(jack_nframes_t frames, void* self);

    jack_client_t* client_ = nullptr;
    std::vector<jack_port_t*> ports_;
    std::vector<Slot> slots_;
    std::atomic<std::size_t> count_{0};
    std::atomic<std::size_t> dropped_{0};
};
