#pragma once

#include <jack/jack.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

// A JACK client with two inputs, in_1 and in_2, that notes when the first
// non-silent frame reaches the input armed: its process callback reads
// monotonicNanoseconds() in the cycle that brings the frame, so a sender
// that reads the same clock before it sends can never see a negative time.
//
// It can keep itself connected to the server's output ports (tambrix:out_1,
// tambrix:out_2) from a thread of its own, so it follows an output that is
// closed and opened again, or a server that starts after it.
class JackSoundClock
{
public:
    explicit JackSoundClock(const std::string& clientName = "sound-clock");
    ~JackSoundClock();

    JackSoundClock(const JackSoundClock&) = delete;
    JackSoundClock& operator=(const JackSoundClock&) = delete;

    bool active() const { return client_ != nullptr; }
    // Connects in_1 and in_2 once to those output ports.
    bool connectFrom(const std::string& left, const std::string& right);
    // From now on connects in_1 and in_2 to tambrix:out_1 and tambrix:out_2
    // whenever they are there and not connected, every millisecond.
    void followServerOutput();
    bool connected() const;
    // Whether the server's output port tambrix:out_1 is in the graph.
    bool serverOutputPresent() const;

    // Forgets what was found and looks at input `channel` (0 left, 1 right).
    void arm(int channel);
    // When the sound came (monotonicNanoseconds), 0 until it came.
    std::int64_t found() const { return found_.load(); }
    unsigned long cycles() const { return cycles_.load(); }

private:
    static int process(jack_nframes_t frames, void* self);
    void follow();

    jack_client_t* client_ = nullptr;
    jack_port_t* ports_[2] = {nullptr, nullptr};
    std::atomic<int> armed_{-1};
    std::atomic<std::int64_t> found_{0};
    std::atomic<unsigned long> cycles_{0};

    std::thread follower_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool following_ = false;
};
