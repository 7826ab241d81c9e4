/*
 * Records the clock time at which sound reaches one of two inputs. arm() picks the input; the
 * process callback searches its buffer each cycle, stores the time in found_ and disarms itself. A
 * separate follower thread can restore missing connections until the destructor stops it. Atomics
 * carry data between caller and JACK thread, while mutex_ and wake_ serve only to end the
 * follower.
 */
#include "JackSoundClock.h"

#include "MonotonicClock.h"

#include <chrono>
#include <cmath>

JackSoundClock::JackSoundClock(const std::string& clientName)
{
    client_ = jack_client_open(clientName.c_str(), JackNoStartServer, nullptr);
    if (!client_)
        return;
    ports_[0] = jack_port_register(client_, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    ports_[1] = jack_port_register(client_, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (!ports_[0] || !ports_[1] || jack_set_process_callback(client_, &JackSoundClock::process, this) != 0 ||
        jack_activate(client_) != 0) {
        jack_client_close(client_);
        client_ = nullptr;
    }
}

JackSoundClock::~JackSoundClock()
{
    // The follower uses client_ and ports_, so it has to finish before the client is closed.
    if (follower_.joinable()) {
        {
            // Changed under the mutex, so the follower cannot miss the wake-up between testing
            // following_ and going to sleep.
            std::lock_guard<std::mutex> lock(mutex_);
            following_ = false;
        }
        wake_.notify_all();
        follower_.join();
    }
    if (client_) {
        jack_deactivate(client_);
        jack_client_close(client_);
    }
}

bool JackSoundClock::connectFrom(const std::string& left, const std::string& right)
{
    return client_ && jack_connect(client_, left.c_str(), jack_port_name(ports_[0])) == 0 &&
           jack_connect(client_, right.c_str(), jack_port_name(ports_[1])) == 0;
}

void JackSoundClock::followServerOutput()
{
    if (!client_ || follower_.joinable())
        return;
    // Set before the thread starts, or follow() could leave its loop at once.
    following_ = true;
    follower_ = std::thread(&JackSoundClock::follow, this);
}

bool JackSoundClock::connected() const
{
    return client_ && jack_port_connected(ports_[0]) > 0 && jack_port_connected(ports_[1]) > 0;
}

bool JackSoundClock::serverOutputPresent() const
{
    return client_ && jack_port_by_name(client_, "tambrix:out_1") != nullptr;
}

void JackSoundClock::follow()
{
    const char* const sources[2] = {"tambrix:out_1", "tambrix:out_2"};
    std::unique_lock<std::mutex> lock(mutex_);
    while (following_) {
        // Not held during the JACK calls, so the destructor need not wait for them to set
        // following_.
        lock.unlock();
        for (int i = 0; i < 2; ++i)
            if (jack_port_connected(ports_[i]) <= 0 && jack_port_by_name(client_, sources[i]))
                jack_connect(client_, sources[i], jack_port_name(ports_[i]));
        lock.lock();
        wake_.wait_for(lock, std::chrono::milliseconds(1), [this] { return !following_; });
    }
}

void JackSoundClock::arm(int channel)
{
    armed_.store(-1);
    found_.store(0);
    armed_.store(channel);
}

int JackSoundClock::process(jack_nframes_t frames, void* self)
{
    auto* clock = static_cast<JackSoundClock*>(self);
    clock->cycles_.fetch_add(1);
    // An index into ports_ while armed, negative while idle.
    const int channel = clock->armed_.load();
    if (channel < 0)
        return 0;
    const auto* in = static_cast<const float*>(jack_port_get_buffer(clock->ports_[channel], frames));
    for (jack_nframes_t i = 0; i < frames; ++i)
        if (std::fabs(in[i]) > 1e-4f) {
            clock->found_.store(monotonicNanoseconds());
            clock->armed_.store(-1);
            break;
        }
    return 0;
}
