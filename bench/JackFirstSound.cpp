/*
 * Finds the first sounding frame by counting cycles in the client's own process callback. The
 * caller's thread arms the search; the JACK thread looks through each buffer and stores cycle,
 * offset and time before it raises found_. wait() polls that flag, so what it reads afterwards is
 * complete.
 */
#include "JackFirstSound.h"

#include "MonotonicClock.h"

#include <cmath>
#include <thread>

JackFirstSound::JackFirstSound()
{
    jack_status_t status;
    client_ = jack_client_open("first-sound", JackNoStartServer, &status);
    if (!client_)
        return;
    port_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    // JACK takes callbacks only while a client is inactive, so activation comes last. Any failure
    // closes the client and leaves active() false.
    if (!port_ || jack_set_process_callback(client_, &JackFirstSound::process, this) != 0 ||
        jack_set_xrun_callback(client_, &JackFirstSound::xrun, this) != 0 || jack_activate(client_) != 0) {
        jack_client_close(client_);
        client_ = nullptr;
    }
}

JackFirstSound::~JackFirstSound()
{
    if (client_) {
        jack_deactivate(client_);
        jack_client_close(client_);
    }
}

bool JackFirstSound::connectFrom(const std::string& port)
{
    return client_ && jack_connect(client_, port.c_str(), jack_port_name(port_)) == 0;
}

void JackFirstSound::arm()
{
    // Cleared before arming: in the other order, a frame found in between would be wiped and
    // wait() would run into its timeout.
    found_.store(false);
    armed_.store(true);
}

bool JackFirstSound::wait(std::chrono::milliseconds timeout, unsigned long& cycle, jack_nframes_t& offset) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The flag is tested before the deadline, so a frame already found counts even with a timeout
    // of zero.
    while (!found_.load()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    cycle = foundCycle_.load();
    offset = foundOffset_.load();
    return true;
}

int JackFirstSound::xrun(void* self)
{
    auto* me = static_cast<JackFirstSound*>(self);
    me->xruns_.store(me->xruns_.load() + 1);
    return 0;
}

int JackFirstSound::process(jack_nframes_t frames, void* self)
{
    auto* me = static_cast<JackFirstSound*>(self);
    // Counted here rather than read from the server's frame clock, which
    // jumps ahead when the dummy driver wakes up late.
    const unsigned long cycle = me->cycles_.load(std::memory_order_relaxed) + 1;
    me->cycles_.store(cycle);
    if (!me->armed_.load(std::memory_order_relaxed))
        return 0;
    const auto* in = static_cast<const float*>(jack_port_get_buffer(me->port_, frames));
    for (jack_nframes_t i = 0; i < frames; ++i) {
        // 1e-4 is -80 dBFS; anything at or below it counts as silence.
        if (std::fabs(in[i]) > 1e-4f) {
            me->foundCycle_.store(cycle);
            me->foundOffset_.store(i);
            // When this client saw the frame. The server's own cycle times
            // are estimates that the dummy driver throws off whenever it
            // wakes late.
            me->foundNanoseconds_.store(monotonicNanoseconds());
            me->armed_.store(false);
            me->found_.store(true);
            break;
        }
    }
    return 0;
}
