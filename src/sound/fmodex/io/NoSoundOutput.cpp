/*
 * Calls the render function from a thread of its own, paced by the steady clock. start() sets the
 * fields before it creates the thread, so run() reads them without the lock; afterwards only
 * running_ changes, under mutex_. stop() clears it, wakes the thread and joins it.
 */
#include "NoSoundOutput.h"

#include <chrono>
#include <system_error>

namespace fmodex {

NoSoundOutput::~NoSoundOutput()
{
    stop();
}

OutputStatus NoSoundOutput::start(const OutputConfig& config, RenderFunction render, void* user)
{
    stop();
    if (!render || config.sampleRate <= 0 || config.blockFrames <= 0)
        return OutputStatus::InitFailed;

    sampleRate_ = config.sampleRate;
    blockFrames_ = config.blockFrames;
    buffer_.assign(static_cast<size_t>(blockFrames_) * 2, 0.0f);
    render_ = render;
    user_ = user;
    running_ = true;
    try {
        thread_ = std::thread(&NoSoundOutput::run, this);
    } catch (const std::system_error&) {
        running_ = false;
        return OutputStatus::InitFailed;
    }
    return OutputStatus::Ok;
}

void NoSoundOutput::stop() noexcept
{
    // Nothing to join before a first start, after a failed one or on a second stop().
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
    }
    wake_.notify_all();
    thread_.join();
}

void NoSoundOutput::run()
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point begin = Clock::now();
    const long long rate = sampleRate_;
    long long framesDone = 0;

    std::unique_lock<std::mutex> lock(mutex_);
    while (running_) {
        // Rendering happens unlocked, so stop() can clear running_ meanwhile; its join() still
        // waits for this block to end.
        lock.unlock();
        render_(user_, buffer_.data(), blockFrames_);
        lock.lock();
        // At 48000 Hz, 47 blocks of 1024 make 48128 frames: due 1 s plus 2666666 ns after begin.
        framesDone += blockFrames_;
        // Whole seconds and the rest apart, so the nanosecond count cannot
        // overflow however long the server runs.
        const auto due = begin + std::chrono::seconds(framesDone / rate) +
                         std::chrono::nanoseconds((framesDone % rate) * 1000000000LL / rate);
        wake_.wait_until(lock, due, [this] { return !running_; });
    }
}

} // namespace fmodex
