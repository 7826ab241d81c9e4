#pragma once

#include <cstdint>
#include <ctime>

// CLOCK_MONOTONIC in nanoseconds: read by a sender just before it sends and
// by a listening JACK client in its process callback when the sound arrives,
// it gives both ends one clock that never goes backwards. JACK's own frame
// times are estimates that the dummy driver throws off whenever it wakes
// late, which can place a sound before the press that made it.
inline std::int64_t monotonicNanoseconds() noexcept
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}
