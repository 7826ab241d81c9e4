#include "SpscQueue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

using fmodex::SpscQueue;

TEST(SpscQueue, RoundsTheCapacityUpToAPowerOfTwo)
{
    const struct
    {
        std::size_t asked;
        std::size_t capacity;
    } cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 4}, {5, 8}, {1024, 1024}, {1025, 2048}};
    for (const auto& c : cases)
        EXPECT_EQ(SpscQueue<int>(c.asked).capacity(), c.capacity) << c.asked;
}

// Filled to the brim and drained again many times over, so the indexes pass
// the end of the ring at every offset: a full queue refuses the next item and
// keeps what it holds, and every item comes out once, in order.
TEST(SpscQueue, RefusesWhenFullAndKeepsOrderAcrossTheWrap)
{
    SpscQueue<int> queue(4);
    int next = 0;
    int expected = 0;
    int item = -1;
    EXPECT_TRUE(queue.empty());
    EXPECT_FALSE(queue.pop(item));
    for (int round = 0; round < 9; ++round) {
        // A different fill level each round moves where the wrap falls.
        const int fill = round % 4 + 1;
        for (int i = 0; i < fill; ++i)
            ASSERT_TRUE(queue.push(next++));
        if (fill == 4) {
            EXPECT_FALSE(queue.push(-1)) << "round " << round;
        }
        EXPECT_FALSE(queue.empty());
        for (int i = 0; i < fill; ++i) {
            ASSERT_TRUE(queue.pop(item));
            EXPECT_EQ(item, expected++);
        }
        EXPECT_TRUE(queue.empty());
        EXPECT_FALSE(queue.pop(item));
    }
    EXPECT_EQ(expected, next);
}

// Two threads, a small ring and many items: every item the producer got in
// arrives once, in order, with all of its bytes as they were written.
TEST(SpscQueue, TwoThreadsPassEveryItemInOrder)
{
    struct Item
    {
        std::uint64_t sequence;
        std::uint64_t check;
    };
    constexpr std::uint64_t count = 1000000;
    SpscQueue<Item> queue(8);
    std::thread producer([&queue] {
        for (std::uint64_t i = 0; i < count;) {
            if (queue.push(Item{i, ~i}))
                ++i;
            else
                std::this_thread::yield();
        }
    });
    std::uint64_t expected = 0;
    bool inOrder = true;
    Item item{};
    while (expected < count) {
        if (!queue.pop(item)) {
            std::this_thread::yield();
            continue;
        }
        if (item.sequence != expected || item.check != ~expected)
            inOrder = false;
        ++expected;
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(queue.empty());
}
