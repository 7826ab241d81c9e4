#pragma once

#include "Output.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace fmodex {

// Keeps one audio output of a sound system running for as long as the system
// lives, through the loss of its device.
//
// A watcher thread looks at the device a few times a second. When the device
// is lost (a JACK server that ended, say), the keeper puts the silent output
// in its place on the same render function, so the mixer goes on taking its
// commands and ending its voices as if it were heard; then it tries to open
// the device again about once a second, and once that works the device is
// back, connected as at the first start. Each change is noted as an event for
// the control thread to pick up (takeEvents()).
//
// Only one output renders at any time: the old one is stopped before the next
// one starts. The watcher never touches the audio thread's data.
class OutputKeeper
{
public:
    enum class Event { Lost, Found };

    static constexpr auto kWatchInterval = std::chrono::milliseconds(100);
    static constexpr auto kRetryInterval = std::chrono::seconds(1);

    OutputKeeper(OutputType outputType, const OutputConfig& config, RenderFunction render, void* user);
    ~OutputKeeper();

    OutputKeeper(const OutputKeeper&) = delete;
    OutputKeeper& operator=(const OutputKeeper&) = delete;

    // Opens the output of the type asked for; when it cannot be opened, the
    // silent output stands in for good (no reconnection: the device was never
    // there) and the result is InitFailed. False from renders()
    // when not even that could start.
    OutputStatus start();
    // Ends the watcher, then the output; no render call follows.
    void stop() noexcept;

    // Whether some output pulls audio (the device or its stand-in), or will
    // again in a moment while one takes the other's place.
    bool renders() const noexcept { return renders_.load(); }
    // Whether the device is lost and the stand-in plays.
    bool deviceLost() const noexcept { return lost_.load(); }
    // The rate the output in use runs at.
    int sampleRate() const noexcept { return sampleRate_.load(); }
    // The latency of the output in use (Output::latencyFrames), as last
    // looked at: at a start, a change of output and each watch.
    unsigned int latencyFrames() const noexcept { return latency_.load(); }

    // What happened since the last call, oldest first. Control thread.
    std::vector<Event> takeEvents();

private:
    void watch();
    void replaceLostDevice();
    void tryReconnect();
    bool startStandIn();
    void note(Event event);

    const OutputType outputType_;
    OutputConfig config_;
    RenderFunction render_;
    void* user_;

    std::unique_ptr<Output> output_; // the one that renders; the watcher's once it runs
    std::atomic<bool> renders_{false};
    std::atomic<bool> lost_{false};
    std::atomic<int> sampleRate_{0};
    std::atomic<unsigned int> latency_{0};
    std::chrono::steady_clock::time_point nextTry_;

    std::thread watcher_;
    std::mutex mutex_; // guards running_ and events_
    std::condition_variable wake_;
    bool running_ = false;
    std::vector<Event> events_;
};

} // namespace fmodex
