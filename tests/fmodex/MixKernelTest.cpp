#include "MixKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using fmodex::MixKernels;
using fmodex::MixSpan;

constexpr std::int64_t kOne = std::int64_t(1) << 32;

// The kernels this processor picks must mix what the portable ones mix, for
// every rate and direction, for runs that are not a multiple of the vector
// width, and with gain ramps.
TEST(MixKernelTest, ChosenKernelsMatchThePortableOnes)
{
    const MixKernels& fast = fmodex::mixKernels();
    const MixKernels& plain = fmodex::scalarMixKernels();
    std::printf("mixing kernels: %s\n", fast.name);

    constexpr int kLength = 4000, kPad = 8;
    std::vector<float> a(kLength + 2 * kPad), b(kLength + 2 * kPad);
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = std::sin(0.05f * static_cast<float>(i)) + 0.3f * std::sin(0.71f * static_cast<float>(i));
        b[i] = std::cos(0.11f * static_cast<float>(i));
    }
    const struct
    {
        double rate;
        double start;
        int frames;
    } cases[] = {
        {1.0, 10.0, 1000},   {1.0, 10.25, 1001},  {1.5, 3.0, 1500},    {-1.5, 3900.7, 1500},
        {0.377, 0.0, 333},   {3.999, 1.0, 900},   {-1.0, 3999.0, 2000}, {2.0, 0.5, 7},
        {-0.01, 3000.0, 64}, {100.25, 0.0, 39},
    };
    for (const auto& c : cases) {
        for (int channels : {1, 2}) {
            SCOPED_TRACE("rate " + std::to_string(c.rate) + " channels " + std::to_string(channels));
            MixSpan span;
            span.src[0] = a.data() + kPad;
            span.src[1] = b.data() + kPad;
            span.pos = static_cast<std::int64_t>(c.start * static_cast<double>(kOne));
            span.step = static_cast<std::int64_t>(c.rate * static_cast<double>(kOne));
            span.frames = c.frames;
            span.gainL = 0.8f;
            span.gainR = 0.1f;
            span.deltaL = -0.5f / static_cast<float>(c.frames);
            span.deltaR = 0.7f / static_cast<float>(c.frames);

            std::vector<float> fastL(c.frames, 0.25f), fastR(c.frames, -0.25f);
            std::vector<float> plainL = fastL, plainR = fastR;
            span.outL = fastL.data();
            span.outR = fastR.data();
            const std::int64_t fastEnd = (channels == 1 ? fast.mono : fast.stereo)(span);
            span.outL = plainL.data();
            span.outR = plainR.data();
            const std::int64_t plainEnd = (channels == 1 ? plain.mono : plain.stereo)(span);

            EXPECT_EQ(fastEnd, plainEnd);
            EXPECT_EQ(plainEnd, span.pos + c.frames * span.step);
            for (int k = 0; k < c.frames; ++k) {
                ASSERT_NEAR(fastL[k], plainL[k], 2e-6f) << "frame " << k;
                ASSERT_NEAR(fastR[k], plainR[k], 2e-6f) << "frame " << k;
            }
        }
    }
}

} // namespace
