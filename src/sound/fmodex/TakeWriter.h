#pragma once

#include "RecordTap.h"
#include "Recording.h"
#include "io/TakeFile.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace fmodex {

// One take: the file and the thread that writes into it what the audio thread
// puts into the tap. Control thread, except for the writer thread inside.
class TakeWriter
{
public:
    // Opens the file and starts taking blocks; null with the reason in
    // `error` when the file cannot be made.
    static std::unique_ptr<TakeWriter> start(RecordTap& tap, std::uint32_t take, const std::string& path,
                                             RecordFormat format, int sampleRate, std::string& error);
    ~TakeWriter();

    TakeWriter(const TakeWriter&) = delete;
    TakeWriter& operator=(const TakeWriter&) = delete;

    // A write failed (a full disk): the file is closed with what it held.
    bool failed() const noexcept { return failed_.load(std::memory_order_acquire); }
    const std::string& path() const noexcept { return report_.path; }
    // Chunks of this take that did not fit the ring so far.
    std::uint64_t droppedBlocks() const noexcept { return tap_.droppedChunks() - droppedBefore_; }

    // Ends the take: waits (a few blocks at most) until the audio thread has
    // handed out its last block, writes what is left and closes the file.
    // Without an audio thread (offline rendering) there is nothing to wait for.
    TakeReport finish(bool audioThread = true);

private:
    TakeWriter(RecordTap& tap, std::uint32_t take);
    void run() noexcept;
    void drain() noexcept;

    RecordTap& tap_;
    const std::uint32_t take_;
    const std::uint64_t droppedBefore_;
    TakeFile file_;
    TakeReport report_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    bool finished_ = false;
    std::thread thread_;
};

} // namespace fmodex
