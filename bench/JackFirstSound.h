#pragma once

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

// A JACK client with one input port that notes the JACK frame time of the
// first non-silent frame reaching it after arm(). Its process callback only
// reads the port buffer and stores one atomic value.
class JackFirstSound
{
public:
    JackFirstSound();
    ~JackFirstSound();

    JackFirstSound(const JackFirstSound&) = delete;
    JackFirstSound& operator=(const JackFirstSound&) = delete;

    bool active() const { return client_ != nullptr; }
    bool connectFrom(const std::string& port);

    // How many cycles this client has processed. It listens to our output,
    // so the output has finished those cycles too: the next one is the
    // first a change made now can reach.
    unsigned long cycles() const { return cycles_.load(); }
    // Xruns the server reported: cycles in which some client (our output's
    // callback above all) had not finished when the next period began.
    unsigned long xruns() const { return xruns_.load(); }
    // Forgets what was found and looks for the next non-silent frame.
    void arm();
    // Polls until a frame was found or the timeout ends; `cycle` is the
    // cycle count that includes it, `offset` its frame within the cycle.
    bool wait(std::chrono::milliseconds timeout, unsigned long& cycle, jack_nframes_t& offset) const;
    // When this client's process callback saw the frame found, read from
    // monotonicNanoseconds() there: a caller that reads the same clock before
    // its call can never get a negative time. Valid after wait().
    std::int64_t foundNanoseconds() const { return foundNanoseconds_.load(); }

private:
    static int process(jack_nframes_t frames, void* self);
    static int xrun(void* self);

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::atomic<bool> armed_{false};
    std::atomic<bool> found_{false};
    std::atomic<unsigned long> foundCycle_{0};
    std::atomic<jack_nframes_t> foundOffset_{0};
    std::atomic<unsigned long> cycles_{0};
    std::atomic<unsigned long> xruns_{0};
    std::atomic<std::int64_t> foundNanoseconds_{0};
};
