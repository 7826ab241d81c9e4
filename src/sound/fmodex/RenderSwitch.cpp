#include "RenderSwitch.h"

#include <algorithm>
#include <thread>

namespace fmodex {

void RenderSwitch::render(void* self, float* out, int frames) noexcept
{
    auto* s = static_cast<RenderSwitch*>(self);
    // Counted in before the target is read: retarget() then knows of every
    // call that may still read the old one.
    s->entered_.fetch_add(1);
    if (void* target = s->target_.load())
        s->render_(target, out, frames);
    else
        std::fill(out, out + 2 * static_cast<long>(frames), 0.0f);
    s->left_.fetch_add(1, std::memory_order_release);
}

void RenderSwitch::renderPlanar(void* self, float* left, float* right, int frames) noexcept
{
    auto* s = static_cast<RenderSwitch*>(self);
    s->entered_.fetch_add(1);
    if (void* target = s->target_.load()) {
        s->planar_(target, left, right, frames);
    } else {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
    }
    s->left_.fetch_add(1, std::memory_order_release);
}

bool RenderSwitch::retarget(void* user, std::chrono::milliseconds timeout) noexcept
{
    target_.store(user);
    // Calls counted in up to now may have read the old target; later ones
    // read the new one. Calls never overlap, so once as many have left, the
    // old target is read no more.
    const std::uint64_t entered = entered_.load();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (left_.load(std::memory_order_acquire) < entered) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return true;
}

} // namespace fmodex
