#pragma once

#include "Output.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace fmodex {

// Mixes on its own clock and throws the audio away, so that channels start,
// advance and end as they would on a device. A thread renders one block at a
// time and sleeps until the next block falls due; the due times are counted
// from the start in frames, so late wake-ups are caught up and never add up
// to drift.
class NoSoundOutput final : public Output
{
public:
    NoSoundOutput() = default;
    ~NoSoundOutput() override;

    NoSoundOutput(const NoSoundOutput&) = delete;
    NoSoundOutput& operator=(const NoSoundOutput&) = delete;

    OutputStatus start(const OutputConfig& config, RenderFunction render, void* user) override;
    void stop() noexcept override;
    int sampleRate() const noexcept override { return sampleRate_; }

private:
    void run();

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool running_ = false;
    std::vector<float> buffer_;
    int blockFrames_ = 0;
    RenderFunction render_ = nullptr;
    void* user_ = nullptr;
    int sampleRate_ = 0;
};

} // namespace fmodex
