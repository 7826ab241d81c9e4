#pragma once

#include "SpscQueue.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace fmodex {

// Where the master bus (after the limiter) is handed out for a recording:
// the audio thread gathers the blocks into chunks of kChunkFrames frames,
// whatever the block size, and puts them into a lock-free ring that a writer
// thread empties. The audio thread never waits: a chunk that does not fit is
// counted and left out.
//
// Takes are numbered; a chunk carries the number of the take it belongs to,
// so the writer of a take never writes what an earlier one left in the ring.
class RecordTap
{
public:
    static constexpr int kChunkFrames = 256;
    // About three seconds at 48 kHz: a writer stalled that long by a slow
    // disk loses nothing.
    static constexpr std::size_t kChunks = 512;

    struct Chunk
    {
        std::uint32_t take;
        std::int32_t frames;
        float samples[2 * kChunkFrames]; // interleaved stereo
    };

    RecordTap()
        : queue_(kChunks)
    { }

    // Control thread: which take the blocks from now on belong to (0: none).
    void setTake(std::uint32_t take) noexcept { take_.store(take, std::memory_order_release); }
    // The take of the last block handed out. Once it differs from a take,
    // every chunk of that take is in the ring.
    std::uint32_t takeSeen() const noexcept { return seen_.load(std::memory_order_acquire); }
    // Chunks that did not fit the ring.
    std::uint64_t droppedChunks() const noexcept { return dropped_.load(std::memory_order_relaxed); }

    // Writer thread.
    bool pop(Chunk& chunk) noexcept { return queue_.pop(chunk); }

    // Audio thread, once per block (or whoever renders, offline; a call with
    // no frames then hands out the last chunk of a take that ended).
    void write(const float* left, const float* right, int frames) noexcept
    {
        const std::uint32_t take = take_.load(std::memory_order_acquire);
        if (pending_.take != take && pending_.frames > 0)
            handOut(); // the last chunk of the take that ended
        pending_.take = take;
        for (int done = 0; take != 0 && done < frames;) {
            const int n = std::min(kChunkFrames - pending_.frames, frames - done);
            float* out = pending_.samples + 2 * pending_.frames;
            for (int k = 0; k < n; ++k) {
                out[2 * k] = left[done + k];
                out[2 * k + 1] = right[done + k];
            }
            pending_.frames += n;
            done += n;
            if (pending_.frames == kChunkFrames)
                handOut();
        }
        if (take != seenLocal_) {
            seenLocal_ = take;
            seen_.store(take, std::memory_order_release);
        }
    }

private:
    void handOut() noexcept
    {
        if (!queue_.push(pending_))
            dropped_.fetch_add(1, std::memory_order_relaxed);
        pending_.frames = 0;
    }

    SpscQueue<Chunk> queue_;
    Chunk pending_{0, 0, {}}; // filled block by block
    std::atomic<std::uint32_t> take_{0};
    std::atomic<std::uint32_t> seen_{0};
    std::uint32_t seenLocal_ = 0;
    std::atomic<std::uint64_t> dropped_{0};
};

} // namespace fmodex
