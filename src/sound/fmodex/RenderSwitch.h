#pragma once

#include "io/Output.h"

#include <atomic>
#include <chrono>
#include <cstdint>

namespace fmodex {

// What an output pulls its audio through: the mixer of the system that owns
// the output now, or nothing while the output waits, parked, for the next
// system (it then plays silence). Pointing it elsewhere lets one open device
// serve one system after another without being closed in between.
//
// The audio thread's side is two counters and one pointer, all atomic: it
// never blocks. Only one render call runs at a time (an output keeper stops
// one output before the next starts), which retarget() relies on.
class RenderSwitch
{
public:
    RenderSwitch(RenderFunction render, PlanarRenderFunction planar) noexcept
        : render_(render)
        , planar_(planar)
    { }

    RenderSwitch(const RenderSwitch&) = delete;
    RenderSwitch& operator=(const RenderSwitch&) = delete;

    // The output's render functions, with the switch as their user.
    static void render(void* self, float* out, int frames) noexcept;
    static void renderPlanar(void* self, float* left, float* right, int frames) noexcept;

    // Points the switch at `user` (null: silence) and returns once no render
    // call reads the one before; false when one still did at the timeout (an
    // audio thread that hangs), and the one before may then not be freed.
    bool retarget(void* user, std::chrono::milliseconds timeout) noexcept;

private:
    RenderFunction render_;
    PlanarRenderFunction planar_;
    std::atomic<void*> target_{nullptr};
    std::atomic<std::uint64_t> entered_{0};
    std::atomic<std::uint64_t> left_{0};
};

} // namespace fmodex
