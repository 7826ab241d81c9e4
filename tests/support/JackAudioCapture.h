#pragma once

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

// A JACK client of the test with two input ports, in_1 and in_2, that records
// what reaches them as interleaved stereo frames, from the first cycle in
// which both are connected on. The process callback only
// copies into a ring allocated up front, lock-free with one writer (the
// process thread) and one reader (the test thread, which drains it while it
// waits).
class JackAudioCapture
{
public:
    // Room for `ringFrames` frames between two drains by the test thread.
    explicit JackAudioCapture(size_t ringFrames = 1 << 18, const std::string& clientName = "capture");
    ~JackAudioCapture();

    JackAudioCapture(const JackAudioCapture&) = delete;
    JackAudioCapture& operator=(const JackAudioCapture&) = delete;

    // True once the client is active on the server.
    bool active() const { return client_ != nullptr; }
    int sampleRate() const;

    // Connects output ports of another client ("tambrix:out_1") to in_1, in_2,
    // and returns once the recording has begun with both of them. The two
    // connections reach the process cycle one after the other, and while the
    // server has xruns they can be several periods apart: recording before
    // both are in would show the right side silent for those periods.
    bool connectFrom(const std::string& leftPort, const std::string& rightPort);

    // Polls until at least `frames` frames were recorded since the last
    // take(), or until the timeout ends; true when they came.
    bool waitForFrames(size_t frames, std::chrono::milliseconds timeout);
    // Everything recorded since the last take(), interleaved stereo.
    std::vector<float> take();
    // Frames dropped because the ring was full.
    size_t droppedFrames() const { return dropped_.load(); }

    // A dummy server without real-time scheduling on a busy machine now and
    // then runs a cycle late (an xrun) and may skip this client's process
    // call for it: those frames never reach the recording, which then is
    // shorter than the time that passed. Tests that measure time or a
    // frequency from the recording compare these counts before and after
    // and measure again when they grew.
    // Xruns the server reported since the client was activated.
    size_t xruns() const { return xruns_.load(std::memory_order_acquire); }
    // Frames of cycles that passed, after recording began, without a
    // process call of this client (seen from the server's frame time).
    size_t missedFrames() const { return missed_.load(std::memory_order_acquire); }

    // The JACK frame time of the first frame recorded (valid once
    // connectFrom() returned true), and how far the frame times of the
    // cycles since have moved away from the frames recorded (missed cycles
    // forward, repeated ones back): recorded frame n is frame time
    // firstFrameTime() + n + frameShift() when no cycle moved them after it.
    jack_nframes_t firstFrameTime() const { return firstFrame_.load(std::memory_order_acquire); }
    long long frameShift() const { return shift_.load(std::memory_order_acquire); }
    // The client, for a test's own questions to the server (frame times,
    // port latencies).
    jack_client_t* client() const { return client_; }

private:
    static int process(jack_nframes_t frames, void* self);
    static int xrun(void* self);
    void drain();

    jack_client_t* client_ = nullptr;
    jack_port_t* ports_[2] = {nullptr, nullptr};
    // Frame counts only grow; a frame's slot is its count modulo the size.
    std::vector<float> ring_;
    size_t ringFrames_;
    std::atomic<size_t> written_{0};
    std::atomic<size_t> read_{0};
    std::vector<float> recorded_;
    std::atomic<size_t> dropped_{0};
    // Set by the process callback in the first cycle that sees both inputs
    // connected; nothing is recorded before it.
    std::atomic<bool> bothConnected_{false};
    std::atomic<size_t> xruns_{0};
    std::atomic<size_t> missed_{0};
    std::atomic<jack_nframes_t> firstFrame_{0};
    std::atomic<long long> shift_{0};
    // The frame time at which the next cycle begins if none is missed; only
    // the process thread uses it.
    jack_nframes_t nextCycle_ = 0;
};
