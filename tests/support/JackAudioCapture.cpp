/*
 * Records two JACK input ports into memory. JACK calls process once per cycle, which copies
 * samples into a ring buffer; drain, called from waitForFrames and take, moves them on into a
 * growing vector. The two sides share only the ring and atomic counters: process alone advances
 * written_, and drain alone advances read_. Recording begins with the first cycle in which both
 * ports are connected, which connectFrom waits for. Gaps in frame time, xruns and frames that
 * found no room are counted along the way.
 */
#include "JackAudioCapture.h"

#include <chrono>
#include <cstdint>
#include <thread>

JackAudioCapture::JackAudioCapture(size_t ringFrames, const std::string& clientName)
    : ring_(ringFrames * 2)
    , ringFrames_(ringFrames)
{
    jack_status_t status;
    // JackNoStartServer makes this fail when no server runs, instead of launching one. client_
    // then stays null, which the other methods that use it check.
    client_ = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
    if (!client_)
        return;
    ports_[0] = jack_port_register(client_, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    ports_[1] = jack_port_register(client_, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    // The callbacks are set before jack_activate, since JACK refuses to change them on an active
    // client.
    if (!ports_[0] || !ports_[1] || jack_set_process_callback(client_, &JackAudioCapture::process, this) != 0 ||
        jack_set_xrun_callback(client_, &JackAudioCapture::xrun, this) != 0 || jack_activate(client_) != 0) {
        jack_client_close(client_);
        client_ = nullptr;
    }
}

JackAudioCapture::~JackAudioCapture()
{
    if (client_) {
        jack_deactivate(client_);
        jack_client_close(client_);
    }
}

int JackAudioCapture::sampleRate() const
{
    return client_ ? static_cast<int>(jack_get_sample_rate(client_)) : 0;
}

int JackAudioCapture::xrun(void* self)
{
    static_cast<JackAudioCapture*>(self)->xruns_.fetch_add(1, std::memory_order_release);
    return 0;
}

// Runs on JACK's real-time thread, so it neither locks, allocates nor waits; a full ring costs
// frames, not time.
int JackAudioCapture::process(jack_nframes_t frames, void* self)
{
    auto* capture = static_cast<JackAudioCapture*>(self);
    const jack_nframes_t cycleStart = jack_last_frame_time(capture->client_);
    if (!capture->bothConnected_.load(std::memory_order_relaxed)) {
        // Cycles before both connections exist are skipped whole, so left and right start on the
        // same frame.
        if (jack_port_connected(capture->ports_[0]) <= 0 || jack_port_connected(capture->ports_[1]) <= 0)
            return 0;
        // Stored before the flag, so a thread that sees bothConnected_ as true with acquire also
        // sees this frame time.
        capture->firstFrame_.store(cycleStart, std::memory_order_release);
        capture->bothConnected_.store(true, std::memory_order_release);
    } else {
        // Frame times wrap around; the difference does not mind.
        const jack_nframes_t gap = cycleStart - capture->nextCycle_;
        // The difference is unsigned: 256 frames too late gives 256, while 256 too early gives
        // 4294967040, which is above the limit and not counted as missed. Read as signed for
        // shift_, that same value is -256.
        if (gap != 0 && gap < (1u << 31))
            capture->missed_.fetch_add(gap, std::memory_order_release);
        // A server that catches up after an xrun may also begin a cycle on a
        // frame time already recorded.
        capture->shift_.fetch_add(std::int32_t(gap), std::memory_order_release);
    }
    capture->nextCycle_ = cycleStart + frames;
    const auto* left = static_cast<const float*>(jack_port_get_buffer(capture->ports_[0], frames));
    const auto* right = static_cast<const float*>(jack_port_get_buffer(capture->ports_[1], frames));

    const size_t written = capture->written_.load(std::memory_order_relaxed);
    // Both counters run on without wrapping to the ring size. With a ring of 48000 frames, 50000
    // written and 10000 read, 40000 are waiting and 8000 still fit.
    const size_t room = capture->ringFrames_ - (written - capture->read_.load(std::memory_order_acquire));
    const size_t kept = frames < room ? frames : room;
    float* ring = capture->ring_.data();
    for (size_t i = 0; i < kept; ++i) {
        // Frame 50000 in a ring of 48000 goes to slot 2000, floats 4000 and 4001.
        const size_t slot = (written + i) % capture->ringFrames_;
        ring[2 * slot] = left[i];
        ring[2 * slot + 1] = right[i];
    }
    // Published only after the samples are in place, so drain never reads a slot that is still
    // being filled.
    capture->written_.store(written + kept, std::memory_order_release);
    if (kept < frames)
        capture->dropped_.fetch_add(frames - kept, std::memory_order_relaxed);
    return 0;
}

bool JackAudioCapture::connectFrom(const std::string& leftPort, const std::string& rightPort)
{
    if (!client_)
        return false;
    if (jack_connect(client_, leftPort.c_str(), jack_port_name(ports_[0])) != 0 ||
        jack_connect(client_, rightPort.c_str(), jack_port_name(ports_[1])) != 0)
        return false;
    // Bounded, in case the server stops running cycles at all.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // A connection made does not mean a cycle has run with it; waiting for the flag ensures that
    // what is played after this returns true is recorded.
    while (!bothConnected_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bothConnected_.load(std::memory_order_acquire);
}

// Only one thread at a time may call this, directly or through waitForFrames and take, because
// recorded_ has no lock.
void JackAudioCapture::drain()
{
    const size_t read = read_.load(std::memory_order_relaxed);
    const size_t written = written_.load(std::memory_order_acquire);
    recorded_.reserve(recorded_.size() + (written - read) * 2);
    for (size_t frame = read; frame != written; ++frame) {
        const size_t slot = frame % ringFrames_;
        recorded_.push_back(ring_[2 * slot]);
        recorded_.push_back(ring_[2 * slot + 1]);
    }
    // Hands the slots back only once they are copied; any earlier, process could overwrite them
    // during the loop.
    read_.store(written, std::memory_order_release);
}

bool JackAudioCapture::waitForFrames(size_t frames, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        drain();
        // Two floats make a frame, and take empties recorded_, so the count is of frames since the
        // last take.
        if (recorded_.size() / 2 >= frames)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::vector<float> JackAudioCapture::take()
{
    drain();
    std::vector<float> out;
    out.swap(recorded_);
    return out;
}
