#pragma once

#include <jack/jack.h>

#include <atomic>
#include <string>

// A JACK client without ports that watches the whole graph of its server:
// it counts the server's xrun notifications and reads the server's DSP load.
//
// With the default (asynchronous) engine, the server notifies every client of
// an xrun when a cycle begins while some client has not finished the cycle
// before: its process callback ran over the period, or, without real-time
// scheduling, its thread was woken too late to finish in time. The count does
// not say which client it was. The dummy driver has no device that could
// under- or overrun, so that is the only kind it reports.
class JackGraphWatch
{
public:
    JackGraphWatch();
    ~JackGraphWatch();

    JackGraphWatch(const JackGraphWatch&) = delete;
    JackGraphWatch& operator=(const JackGraphWatch&) = delete;

    bool active() const { return client_ != nullptr; }
    unsigned long xruns() const { return xruns_.load(); }
    // The share of the period the graph's clients took, as the server
    // averages it over its last cycles, in percent.
    float dspLoad() const;
    bool hasPort(const std::string& name) const;

private:
    static int xrun(void* self);

    jack_client_t* client_ = nullptr;
    std::atomic<unsigned long> xruns_{0};
};
