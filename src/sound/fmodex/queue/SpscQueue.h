#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

namespace fmodex {

// Bounded single-producer single-consumer ring buffer. All storage is
// allocated by the constructor, so push and pop never allocate, lock or wait;
// this is what lets the audio thread talk to the main thread safely.
// One side calls only push(), the other only pop(); T must be trivially
// copyable so a slot can be overwritten without running destructors.
template<typename T> class SpscQueue
{
    static_assert(std::is_trivially_copyable<T>::value, "queue items are copied as plain bytes");

public:
    // The capacity is rounded up to a power of two so indexes wrap with a mask.
    explicit SpscQueue(std::size_t minCapacity)
    {
        std::size_t capacity = 2;
        while (capacity < minCapacity)
            capacity *= 2;
        mask_ = capacity - 1;
        slots_.reset(new T[capacity]);
    }

    SpscQueue(const SpscQueue&) = delete;
    SpscQueue& operator=(const SpscQueue&) = delete;

    std::size_t capacity() const noexcept { return mask_ + 1; }

    // Producer side. False when the queue is full; the item is then not taken.
    bool push(const T& item) noexcept
    {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - headCache_ > mask_) {
            headCache_ = head_.load(std::memory_order_acquire);
            if (tail - headCache_ > mask_)
                return false;
        }
        slots_[tail & mask_] = item;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Consumer side. False when the queue is empty.
    bool pop(T& item) noexcept
    {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (head == tailCache_) {
            tailCache_ = tail_.load(std::memory_order_acquire);
            if (head == tailCache_)
                return false;
        }
        item = slots_[head & mask_];
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

    // Either side; only a snapshot while the other side runs.
    bool empty() const noexcept
    {
        return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
    }

private:
    // Producer and consumer indexes live on separate cache lines so the two
    // threads do not keep stealing one line from each other.
    alignas(64) std::atomic<std::size_t> head_{0};
    std::size_t tailCache_ = 0; // consumer's last view of tail_
    alignas(64) std::atomic<std::size_t> tail_{0};
    std::size_t headCache_ = 0; // producer's last view of head_
    alignas(64) std::size_t mask_ = 0;
    std::unique_ptr<T[]> slots_;
};

} // namespace fmodex
