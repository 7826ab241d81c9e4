#include "OutputKeeper.h"

#include <system_error>

namespace fmodex {

namespace {

// Events kept for a control thread that does not look: a loss and a return
// are all it needs to see, so an old surplus is dropped rather than grown.
constexpr std::size_t kMaxEvents = 16;

} // namespace

OutputKeeper::OutputKeeper(OutputType outputType, const OutputConfig& config, RenderFunction render, void* user)
    : outputType_(outputType)
    , config_(config)
    , render_(render)
    , user_(user)
{ }

OutputKeeper::~OutputKeeper()
{
    stop();
}

OutputStatus OutputKeeper::start()
{
    stop();
    OutputStatus result = OutputStatus::InitFailed;
    output_ = makeOutput(outputType_);
    if (output_)
        result = output_->start(config_, render_, user_);
    const bool device = result == OutputStatus::Ok;
    if (!device) {
        // The system keeps working without a device, so sounds and channels
        // behave the same; the caller learns of the failure from the result.
        result = OutputStatus::InitFailed;
        if (!startStandIn())
            return result;
    }
    renders_.store(true);
    sampleRate_.store(output_->sampleRate());
    latency_.store(output_->latencyFrames());
    if (!device)
        return result;

    // Only a device that was there can come back, so only it is watched.
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = true;
    }
    try {
        watcher_ = std::thread(&OutputKeeper::watch, this);
    } catch (const std::system_error&) {
        // Plays on, unwatched: a loss would then only be silence.
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
    }
    return result;
}

void OutputKeeper::stop() noexcept
{
    if (watcher_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            running_ = false;
        }
        wake_.notify_all();
        watcher_.join();
    }
    if (output_)
        output_->stop();
    output_.reset();
    renders_.store(false);
    lost_.store(false);
    latency_.store(0);
}

std::vector<OutputKeeper::Event> OutputKeeper::takeEvents()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Event> out;
    out.swap(events_);
    return out;
}

void OutputKeeper::note(Event event)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (events_.size() >= kMaxEvents)
        events_.erase(events_.begin());
    events_.push_back(event);
}

bool OutputKeeper::startStandIn()
{
    output_ = makeOutput(OutputType::NoSound);
    if (output_ && output_->start(config_, render_, user_) == OutputStatus::Ok)
        return true;
    output_.reset();
    return false;
}

void OutputKeeper::watch()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (running_) {
        wake_.wait_for(lock, kWatchInterval, [this] { return !running_; });
        if (!running_)
            break;
        lock.unlock();
        if (!lost_.load() && output_ && output_->lost())
            replaceLostDevice();
        else if (lost_.load() && std::chrono::steady_clock::now() >= nextTry_)
            tryReconnect();
        latency_.store(output_ ? output_->latencyFrames() : 0);
        lock.lock();
    }
}

void OutputKeeper::replaceLostDevice()
{
    // The lost device renders no more, so the stand-in can take its place
    // at once; the mixer runs on at the rate it had.
    const int rate = output_->sampleRate();
    output_->stop();
    OutputConfig standIn = config_;
    if (rate > 0)
        standIn.sampleRate = rate;
    output_ = makeOutput(OutputType::NoSound);
    const bool running = output_ && output_->start(standIn, render_, user_) == OutputStatus::Ok;
    if (!running)
        output_.reset();
    renders_.store(running);
    lost_.store(true);
    nextTry_ = std::chrono::steady_clock::now() + kRetryInterval;
    note(Event::Lost);
}

void OutputKeeper::tryReconnect()
{
    nextTry_ = std::chrono::steady_clock::now() + kRetryInterval;
    std::unique_ptr<Output> device = makeOutput(outputType_);
    if (!device)
        return;
    device->setQuietStart(true);
    // The stand-in must have stopped before the device may render.
    OutputConfig standIn = config_;
    if (output_) {
        standIn.sampleRate = output_->sampleRate();
        output_->stop();
    }
    // renders_ stays set through the swap, which takes milliseconds: the
    // control thread keeps queueing for the output that follows.
    if (device->start(config_, render_, user_) == OutputStatus::Ok) {
        output_ = std::move(device);
        sampleRate_.store(output_->sampleRate());
        renders_.store(true);
        lost_.store(false);
        note(Event::Found);
        return;
    }
    // Still gone: silence again until the next try.
    renders_.store(output_ && output_->start(standIn, render_, user_) == OutputStatus::Ok);
}

} // namespace fmodex
