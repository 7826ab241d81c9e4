// The switch an output pulls through: it plays the target's audio, silence
// without one, and a retarget returns only once no render reads the old
// target, which the old mixer's freeing relies on.
#include "RenderSwitch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A render target that fills with its value, and can be held inside its
// render until let go, as a slow audio thread would be.
struct Target
{
    float value = 0.5f;
    std::atomic<bool> hold{false};
    std::atomic<bool> inside{false};

    static void render(void* user, float* out, int frames) noexcept
    {
        auto* t = static_cast<Target*>(user);
        t->inside.store(true);
        while (t->hold.load())
            std::this_thread::yield();
        for (int i = 0; i < 2 * frames; ++i)
            out[i] = t->value;
        t->inside.store(false);
    }
    static void planar(void* user, float* left, float* right, int frames) noexcept
    {
        auto* t = static_cast<Target*>(user);
        for (int i = 0; i < frames; ++i)
            left[i] = right[i] = t->value;
    }
};

TEST(RenderSwitch, PlaysItsTargetOrSilence)
{
    Target target;
    fmodex::RenderSwitch renderSwitch(&Target::render, &Target::planar);
    std::vector<float> out(8, 1.0f), left(4, 1.0f), right(4, 1.0f);

    fmodex::RenderSwitch::render(&renderSwitch, out.data(), 4);
    EXPECT_EQ(out, std::vector<float>(8, 0.0f)) << "no target yet";

    ASSERT_TRUE(renderSwitch.retarget(&target, 100ms));
    fmodex::RenderSwitch::render(&renderSwitch, out.data(), 4);
    fmodex::RenderSwitch::renderPlanar(&renderSwitch, left.data(), right.data(), 4);
    EXPECT_EQ(out, std::vector<float>(8, 0.5f));
    EXPECT_EQ(left, std::vector<float>(4, 0.5f));
    EXPECT_EQ(right, std::vector<float>(4, 0.5f));

    ASSERT_TRUE(renderSwitch.retarget(nullptr, 100ms));
    fmodex::RenderSwitch::renderPlanar(&renderSwitch, left.data(), right.data(), 4);
    EXPECT_EQ(left, std::vector<float>(4, 0.0f));
    EXPECT_EQ(right, std::vector<float>(4, 0.0f));
}

TEST(RenderSwitch, RetargetWaitsForTheRenderThatReadsTheOldTarget)
{
    Target target;
    fmodex::RenderSwitch renderSwitch(&Target::render, &Target::planar);
    ASSERT_TRUE(renderSwitch.retarget(&target, 100ms));

    target.hold.store(true);
    std::vector<float> out(8);
    std::thread audio([&] { fmodex::RenderSwitch::render(&renderSwitch, out.data(), 4); });
    while (!target.inside.load())
        std::this_thread::yield();

    // Held inside the old target: it may not be freed yet.
    EXPECT_FALSE(renderSwitch.retarget(nullptr, 30ms));
    target.hold.store(false);
    audio.join();
    EXPECT_TRUE(renderSwitch.retarget(nullptr, 100ms));
    EXPECT_EQ(out, std::vector<float>(8, 0.5f)) << "the render that had begun finished with its target";
}

} // namespace
