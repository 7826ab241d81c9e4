#include "MixKernels.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using fmodex::MixKernels;
using fmodex::MixSpan;

constexpr std::int64_t kOne = std::int64_t(1) << 32;

// Two channels of a sound laid out as the mixer's are (frames plus the
// padding on both sides), each between two pages that may not be touched:
// a kernel that reads past the padding faults instead of reading garbage.
class GuardedSound
{
public:
    static constexpr int kFrames = 4080; // with the padding, four pages of floats

    GuardedSound()
    {
        page_ = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        bytes_ = static_cast<std::size_t>(kFrames + 2 * fmodex::kMixPadding) * sizeof(float);
        perChannel_ = (bytes_ + page_ - 1) / page_ * page_ + page_;
        size_ = page_ + 2 * perChannel_;
        void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return;
        base_ = static_cast<char*>(p);
        // Guard page, channel 0, guard page, channel 1, guard page; each
        // channel ends right at the next guard and starts right after the last
        // (four pages fit exactly, so both ends are guarded).
        mprotect(base_, page_, PROT_NONE);
        for (int c = 0; c < 2; ++c)
            mprotect(base_ + page_ + c * perChannel_ + (perChannel_ - page_), page_, PROT_NONE);
        for (int i = -fmodex::kMixPadding; i < kFrames + fmodex::kMixPadding; ++i) {
            const float x = static_cast<float>(i);
            channel(0)[i] = std::sin(0.05f * x) + 0.3f * std::sin(0.71f * x);
            channel(1)[i] = std::cos(0.11f * x);
        }
    }
    ~GuardedSound()
    {
        if (base_)
            munmap(base_, size_);
    }
    GuardedSound(const GuardedSound&) = delete;
    GuardedSound& operator=(const GuardedSound&) = delete;

    bool valid() const { return base_ != nullptr && bytes_ == perChannel_ - page_; }
    float* channel(int c) const
    {
        return reinterpret_cast<float*>(base_ + page_ + c * perChannel_) + fmodex::kMixPadding;
    }

private:
    char* base_ = nullptr;
    std::size_t page_ = 0, bytes_ = 0, perChannel_ = 0, size_ = 0;
};

struct MixCase
{
    double rate;
    double start; // in source frames
    int frames;
};

// Rates and directions, runs that are not a multiple of the vector width,
// starts and ends at the sound's first and last frames (where the wider loads
// of the permute path would leave the padding), and large ratios; each with
// ramping and with steady gains.
std::vector<MixCase> mixCases()
{
    std::vector<MixCase> cases = {
        {1.0, 10.0, 1000},
        {1.0, 10.25, 1001},
        {1.5, 3.0, 1500},
        {-1.5, 3900.7, 1500},
        {0.377, 0.0, 333},
        {3.999, 1.0, 900},
        {-1.0, 3999.0, 2000},
        {2.0, 0.5, 7},
        {-0.01, 3000.0, 64},
        {100.25, 0.0, 39},
        {1.38, 0.0, 64},
        {1.999, 4080 - 64 * 1.999, 64},
        {1.38, 4079.9 - 2900 * 1.38, 2900},
        {-1.999, 4079.99, 2041},
        {-1.38, 88.5, 64},
        {0.5, 4000.3, 159},
        {1.0, 4079.5 - 500, 500},
    };
    // Short spans that end (forwards) or start (backwards) at every point of
    // the sound's last frames, so each group of eight meets the padding's edge.
    for (int j = 0; j < 48; ++j) {
        const double last = GuardedSound::kFrames - 0.01 - 0.37 * j;
        cases.push_back({1.999, last - 63 * 1.999, 64});
        cases.push_back({1.38, last - 63 * 1.38, 64});
        cases.push_back({0.71, last - 71 * 0.71, 72});
        cases.push_back({-1.38, last, 64});
    }
    return cases;
}

// Left then right, mixed onto outputs that already hold something.
std::vector<float> mixWith(fmodex::MixFunction kernel, MixSpan span, std::int64_t& end)
{
    std::vector<float> left(span.frames, 0.25f), right(span.frames, -0.25f);
    span.outL = left.data();
    span.outR = right.data();
    end = kernel(span);
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// Every kernel set the processor runs mixes what the portable one mixes, to
// within the rounding of fused multiply-adds; where the vector kernels swap
// gathers for plain loads and permutes they pick the same values, so their
// results are bit-exact with the gathers' (the sets are listed portable
// first, gathers-only before the chosen one). Reads stay inside the padding:
// anything further faults on the guard pages.
TEST(MixKernelTest, EveryKernelMatchesThePortableOneAndStaysInsideThePadding)
{
    GuardedSound sound;
    ASSERT_TRUE(sound.valid());
    const std::vector<const MixKernels*> kernels = fmodex::availableMixKernels();
    ASSERT_EQ(kernels.front(), &fmodex::scalarMixKernels());
    ASSERT_EQ(kernels.back(), &fmodex::mixKernels());
    std::printf("mixing kernels: %s (of %zu)\n", fmodex::mixKernels().name, kernels.size());

    for (const MixCase& c : mixCases()) {
        for (int channels : {1, 2}) {
            for (int variant = 0; variant < 4; ++variant) {
                // Whether the sound's length is given, and whether the gains ramp or stay.
                const bool lengthKnown = (variant & 1) != 0;
                const bool ramp = (variant & 2) == 0;
                SCOPED_TRACE("rate " + std::to_string(c.rate) + " start " + std::to_string(c.start) + " channels " +
                             std::to_string(channels) + (lengthKnown ? " length known" : "") +
                             (ramp ? " ramp" : " steady"));
                MixSpan span;
                span.src[0] = sound.channel(0);
                span.src[1] = sound.channel(1);
                span.pos = static_cast<std::int64_t>(c.start * static_cast<double>(kOne));
                span.step = static_cast<std::int64_t>(c.rate * static_cast<double>(kOne));
                span.srcFrames = lengthKnown ? GuardedSound::kFrames : 0;
                span.frames = c.frames;
                span.gainL = 0.8f;
                span.gainR = 0.1f;
                span.deltaL = ramp ? -0.5f / static_cast<float>(c.frames) : 0.0f;
                span.deltaR = ramp ? 0.7f / static_cast<float>(c.frames) : 0.0f;
                // The case itself must stay inside the sound, as the mixer's spans do.
                const std::int64_t last = span.pos + static_cast<std::int64_t>(c.frames - 1) * span.step;
                ASSERT_GE(std::min(span.pos, last), 0);
                ASSERT_LT(std::max(span.pos, last) >> 32, GuardedSound::kFrames);

                std::vector<std::vector<float>> results;
                for (const MixKernels* k : kernels) {
                    SCOPED_TRACE(k->name);
                    std::int64_t end = 0;
                    results.push_back(mixWith(channels == 1 ? k->mono : k->stereo, span, end));
                    EXPECT_EQ(end, span.pos + c.frames * span.step);
                    const std::vector<float>& plain = results.front();
                    for (size_t i = 0; i < plain.size(); ++i)
                        ASSERT_NEAR(results.back()[i], plain[i], 2e-6f) << "sample " << i;
                }
                if (results.size() == 3) {
                    EXPECT_EQ(0, std::memcmp(results[1].data(), results[2].data(), results[1].size() * sizeof(float)));
                }
            }
        }
    }
}

} // namespace

namespace {

// Every vector set picks and rounds exactly as the gathers-only one, and a
// pair mixed in one pass is bit for bit the two spans mixed one after the
// other, for each set: steady beside ramping gains, two positions in the
// sound, and spans of different lengths (which the pass must leave to the
// one-voice kernels). Reads stay inside the padding, as above.
TEST(MixKernelTest, VectorSetsAgreeBitForBitAndAPairMixesAsTwoCallsDo)
{
    GuardedSound sound;
    ASSERT_TRUE(sound.valid());
    const std::vector<const MixKernels*> kernels = fmodex::availableMixKernels();

    const auto inside = [](const MixSpan& s) {
        const std::int64_t last = s.pos + static_cast<std::int64_t>(s.frames - 1) * s.step;
        return std::min(s.pos, last) >= 0 && (std::max(s.pos, last) >> 32) < GuardedSound::kFrames;
    };
    const auto mixed = [](const MixSpan& s, std::vector<float>& l, std::vector<float>& r, const auto& mix) {
        l.assign(static_cast<size_t>(s.frames), 0.25f);
        r.assign(static_cast<size_t>(s.frames), -0.25f);
        mix(l.data(), r.data());
        l.insert(l.end(), r.begin(), r.end());
        return l;
    };

    for (const MixCase& c : mixCases()) {
        for (int channels : {1, 2}) {
            for (int variant = 0; variant < 4; ++variant) {
                const bool ramp = (variant & 1) != 0;
                const bool sameLength = (variant & 2) == 0;
                SCOPED_TRACE("rate " + std::to_string(c.rate) + " start " + std::to_string(c.start) + " channels " +
                             std::to_string(channels) + (ramp ? " ramp" : " steady") +
                             (sameLength ? "" : " lengths differ"));
                MixSpan a;
                a.src[0] = sound.channel(0);
                a.src[1] = sound.channel(1);
                a.pos = static_cast<std::int64_t>(c.start * static_cast<double>(kOne));
                a.step = static_cast<std::int64_t>(c.rate * static_cast<double>(kOne));
                a.srcFrames = GuardedSound::kFrames;
                a.frames = c.frames;
                a.gainL = 0.8f;
                a.gainR = 0.1f;
                a.deltaL = ramp ? -0.5f / static_cast<float>(c.frames) : 0.0f;
                a.deltaR = ramp ? 0.7f / static_cast<float>(c.frames) : 0.0f;
                MixSpan b = a;
                b.pos = a.pos + (a.step > 0 ? -1 : 1) * (kOne / 3);
                if (!inside(b))
                    b.pos = a.pos;
                b.gainL = 0.3f;
                b.gainR = 0.9f;
                b.deltaL = ramp ? 0.0f : 0.2f / static_cast<float>(c.frames);
                b.deltaR = 0.0f;
                if (!sameLength && b.frames > 1)
                    --b.frames;
                ASSERT_TRUE(inside(a));
                ASSERT_TRUE(inside(b));

                std::vector<float> first;
                for (const MixKernels* k : kernels) {
                    SCOPED_TRACE(k->name);
                    const fmodex::MixFunction one = channels == 1 ? k->mono : k->stereo;
                    const fmodex::MixPairFunction pair = channels == 1 ? k->monoPair : k->stereoPair;
                    std::vector<float> l, r;
                    const std::vector<float> inTurn = mixed(a, l, r, [&](float* outL, float* outR) {
                        MixSpan x = a, y = b;
                        x.outL = y.outL = outL;
                        x.outR = y.outR = outR;
                        one(x);
                        one(y);
                    });
                    const std::vector<float> together = mixed(a, l, r, [&](float* outL, float* outR) {
                        MixSpan x = a, y = b;
                        x.outL = y.outL = outL;
                        x.outR = y.outR = outR;
                        pair(x, y);
                    });
                    ASSERT_EQ(0, std::memcmp(inTurn.data(), together.data(), inTurn.size() * sizeof(float)));
                    if (k == kernels.front())
                        continue; // the portable set rounds its own way
                    if (first.empty())
                        first = inTurn;
                    ASSERT_EQ(0, std::memcmp(first.data(), inTurn.data(), inTurn.size() * sizeof(float)));
                }
            }
        }
    }
}

// Up to 28/15 source frames per output frame a pass over two voices picks all
// taps of sixteen frames out of 32 floats; at the last step that does, the
// first that does not and steps up to 2 (where the taps of a group would no
// longer fit), with the lowest frame at the end of its fraction so a group
// spans the most frames, and against either end of the sound, every set picks
// the values the gathers pick and stays inside the padding.
TEST(MixKernelTest, APairPicksTheGatheredValuesAtTheWidestStepOfSixteenLanes)
{
    GuardedSound sound;
    ASSERT_TRUE(sound.valid());
    const std::vector<const MixKernels*> kernels = fmodex::availableMixKernels();
    constexpr std::int64_t kWidest = (std::int64_t(28) << 32) / 15;
    constexpr int kFrames = 64;
    const std::int64_t reach = (kFrames - 1) * 2 * kOne;
    const std::int64_t almostOne = kOne - 1;
    const std::int64_t lastFrame = std::int64_t(GuardedSound::kFrames - 1) << 32;
    std::vector<std::int64_t> steps;
    for (const std::int64_t rate : {kWidest, kWidest + 1, kOne * 19 / 10, kOne * 39 / 20, 2 * kOne - kOne / 1000}) {
        steps.push_back(rate);
        steps.push_back(-rate);
    }
    for (const std::int64_t step : steps) {
        // From the first frame on, and ending on the last one (forwards) or
        // starting there (backwards).
        const std::vector<std::int64_t> starts =
            step > 0 ? std::vector<std::int64_t>{almostOne, lastFrame + almostOne - reach}
                     : std::vector<std::int64_t>{reach + almostOne, lastFrame + almostOne};
        for (const std::int64_t start : starts) {
            for (int channels : {1, 2}) {
                for (const std::int64_t srcFrames : {std::int64_t(GuardedSound::kFrames), std::int64_t(0)}) {
                    SCOPED_TRACE("step " + std::to_string(step) + " start " + std::to_string(start) + " channels " +
                                 std::to_string(channels) + " length " + std::to_string(srcFrames));
                    MixSpan a;
                    a.src[0] = sound.channel(0);
                    a.src[1] = sound.channel(1);
                    a.pos = start;
                    a.step = step;
                    a.srcFrames = srcFrames;
                    a.frames = kFrames;
                    a.gainL = 0.8f;
                    a.gainR = 0.1f;
                    MixSpan b = a;
                    b.pos = start - kOne / 2; // half a frame lower: still inside
                    b.gainL = 0.3f;
                    b.gainR = 0.9f;
                    std::vector<float> first;
                    for (const MixKernels* k : kernels) {
                        if (k == kernels.front())
                            continue; // the portable set rounds its own way
                        SCOPED_TRACE(k->name);
                        std::vector<float> out(2 * kFrames, 0.25f);
                        MixSpan x = a, y = b;
                        x.outL = y.outL = out.data();
                        x.outR = y.outR = out.data() + kFrames;
                        (channels == 1 ? k->monoPair : k->stereoPair)(x, y);
                        if (first.empty())
                            first = out;
                        ASSERT_EQ(0, std::memcmp(first.data(), out.data(), out.size() * sizeof(float)));
                    }
                }
            }
        }
    }
}

} // namespace
