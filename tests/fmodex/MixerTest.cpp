#include "Mixer.h"
#include "OfflineSystem.h"
#include "SoxSample.h"
#include "fmod_tambrix.h"
#include "io/Decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

constexpr int kBlock = 256;

class MixerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        samples = new SampleDirectory;
        SoxSample s;
        s.rate = 48000;
        s.seconds = 0.1;
        s.synth = "sine 1000";
        sine = samples->make("sine.wav", s);
        s.channels = 2;
        s.synth = "sine 1000 sine 1500";
        stereo = samples->make("stereo.wav", s);
        s.channels = 1;
        s.seconds = 0.01; // 480 frames, a rising ramp
        s.synth = "sawtooth 50";
        ramp = samples->make("ramp.wav", s);
        s.seconds = 0.1;
        s.synth = "square 1"; // stays at its first level for the whole file
        level = samples->make("level.wav", s);
        s.rate = 44100;
        s.synth = "sine 1000";
        sine44 = samples->make("sine44.wav", s);
    }
    static void TearDownTestSuite() { delete samples; }

    static std::vector<float> decode(const std::string& path, int channel = 0)
    {
        fmodex::DecodedAudio audio;
        EXPECT_EQ(fmodex::decodeFile(path.c_str(), audio), fmodex::DecodeStatus::Ok);
        std::vector<float> out;
        for (size_t i = channel; i < audio.frames.size(); i += audio.channels)
            out.push_back(audio.frames[i]);
        return out;
    }

    OfflineSystem system{kBlock};

    static SampleDirectory* samples;
    static std::string sine, stereo, ramp, level, sine44;
};

SampleDirectory* MixerTest::samples = nullptr;
std::string MixerTest::sine, MixerTest::stereo, MixerTest::ramp, MixerTest::level, MixerTest::sine44;

constexpr int kFade = fmodex::Mixer::kFadeFrames;

// The largest change from one frame to the next within a sound.
float largestStep(const std::vector<float>& v)
{
    float step = 0;
    for (size_t i = 1; i < v.size(); ++i)
        step = std::max(step, std::abs(v[i] - v[i - 1]));
    return step;
}

FMOD_CHANNEL* restart(OfflineSystem& system, FMOD_SOUND* sound, FMOD_CHANNEL* channel, bool paused = false)
{
    EXPECT_EQ(FMOD_System_PlaySound(system.get(), FMOD_CHANNEL_REUSE, sound, paused, &channel), FMOD_OK);
    return channel;
}

int zeroCrossings(const std::vector<float>& v, size_t from, size_t to)
{
    int n = 0;
    for (size_t i = from + 1; i < to; ++i)
        n += (v[i - 1] < 0) != (v[i] < 0);
    return n;
}

TEST_F(MixerTest, RateOneReproducesTheSample)
{
    const struct
    {
        std::string* file;
        float pan;
        int sourceLeft, sourceRight; // source channel heard on each side, -1 for silence
    } cases[] = {
        {&sine, -1.0f, 0, -1},
        {&sine, 1.0f, -1, 0},
        {&stereo, 0.0f, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(*c.file + " pan " + std::to_string(c.pan));
        OfflineSystem fresh(kBlock);
        FMOD_CHANNEL* channel = fresh.play(fresh.load(*c.file), true);
        ASSERT_EQ(FMOD_Channel_SetPan(channel, c.pan), FMOD_OK);
        ASSERT_EQ(FMOD_Channel_SetPaused(channel, 0), FMOD_OK);
        const std::vector<float> out = fresh.render(4800 + kBlock);
        for (int sideIndex = 0; sideIndex < 2; ++sideIndex) {
            const int source = sideIndex == 0 ? c.sourceLeft : c.sourceRight;
            const std::vector<float> heard = side(out, sideIndex);
            const std::vector<float> expected = source < 0 ? std::vector<float>(4800, 0.0f) : decode(*c.file, source);
            ASSERT_EQ(expected.size(), 4800u);
            for (size_t k = 0; k < expected.size(); ++k)
                ASSERT_EQ(heard[k], expected[k]) << "side " << sideIndex << " frame " << k;
            for (size_t k = expected.size(); k < heard.size(); ++k)
                ASSERT_EQ(heard[k], 0.0f) << "after the end, frame " << k;
        }
    }
}

TEST_F(MixerTest, RateScalesTheFrequency)
{
    for (float ratio : {2.0f, 1.5f, 0.5f}) {
        SCOPED_TRACE(ratio);
        OfflineSystem fresh(kBlock);
        FMOD_CHANNEL* channel = fresh.play(fresh.load(sine, FMOD_LOOP_NORMAL), true);
        float frequency = 0;
        ASSERT_EQ(FMOD_Channel_GetFrequency(channel, &frequency), FMOD_OK);
        ASSERT_EQ(FMOD_Channel_SetFrequency(channel, frequency * ratio), FMOD_OK);
        ASSERT_EQ(FMOD_Channel_SetPaused(channel, 0), FMOD_OK);
        const std::vector<float> left = side(fresh.render(9600), 0);
        // 1000 Hz crosses zero 2000 times a second: 400 in 0.2 s at rate 1.
        EXPECT_NEAR(zeroCrossings(left, 0, left.size()), 400 * ratio, 2);
        // Resampling keeps the level (cubic interpolation of a smooth sine).
        EXPECT_NEAR(peak(left), peak(decode(sine)) * std::sqrt(0.5f), 0.01f);
    }
}

TEST_F(MixerTest, OtherSampleRatesAreConvertedToTheOutputRate)
{
    // 4410 frames at 44.1 kHz last 4800 frames at 48 kHz, and keep their pitch.
    FMOD_CHANNEL* channel = system.play(system.load(sine44), true);
    ASSERT_EQ(FMOD_Channel_SetPan(channel, -1.0f), FMOD_OK);
    ASSERT_EQ(FMOD_Channel_SetPaused(channel, 0), FMOD_OK);
    const std::vector<float> left = side(system.render(6000), 0);
    size_t last = 0;
    for (size_t k = 0; k < left.size(); ++k)
        if (left[k] != 0.0f)
            last = k;
    EXPECT_NEAR(static_cast<double>(last), 4799.0, 2.0);
    EXPECT_NEAR(zeroCrossings(left, 0, 4800), 200, 2);
}

TEST_F(MixerTest, VolumeScalesTheLevel)
{
    FMOD_SOUND* sound = system.load(sine);
    FMOD_CHANNEL* full = system.play(sound, true);
    FMOD_CHANNEL* half = system.play(sound, true);
    ASSERT_EQ(FMOD_Channel_SetPan(full, -1.0f), FMOD_OK);
    ASSERT_EQ(FMOD_Channel_SetPan(half, 1.0f), FMOD_OK);
    ASSERT_EQ(FMOD_Channel_SetVolume(half, 0.5f), FMOD_OK);
    ASSERT_EQ(FMOD_Channel_SetPaused(full, 0), FMOD_OK);
    ASSERT_EQ(FMOD_Channel_SetPaused(half, 0), FMOD_OK);
    const std::vector<float> out = system.render(4800);
    for (size_t k = 0; k < out.size(); k += 2)
        ASSERT_EQ(out[k + 1], 0.5f * out[k]) << "frame " << k / 2;
    EXPECT_GT(peak(out), 0.4f);
}

TEST_F(MixerTest, CentredMonoKeepsConstantPower)
{
    FMOD_CHANNEL* channel = system.play(system.load(sine));
    const std::vector<float> out = system.render(kBlock);
    const std::vector<float> source = decode(sine);
    for (size_t k = 0; k < kBlock; ++k) {
        EXPECT_FLOAT_EQ(out[2 * k], out[2 * k + 1]);
        EXPECT_NEAR(out[2 * k], source[k] * std::sqrt(0.5f), 1e-6f);
    }
    (void)channel;
}

// Which source frame output frame k reads, for a 480-frame ramp at rate +-1.
using FramePattern = std::function<int(int k, int length)>;

TEST_F(MixerTest, LoopsRepeatMirrorAndRunBackwards)
{
    const struct
    {
        const char* name;
        FMOD_MODE mode;
        float direction;
        FramePattern frame;
    } cases[] = {
        {"one-shot backwards", FMOD_LOOP_OFF, -1.0f, [](int k, int n) { return k < n ? n - 1 - k : -1; }},
        {"normal", FMOD_LOOP_NORMAL, 1.0f, [](int k, int n) { return k % n; }},
        {"normal backwards", FMOD_LOOP_NORMAL, -1.0f, [](int k, int n) { return n - 1 - k % n; }},
        {"bidi", FMOD_LOOP_BIDI, 1.0f,
         [](int k, int n) {
             const int q = k % (2 * (n - 1));
             return q < n ? q : 2 * (n - 1) - q;
         }},
        {"bidi backwards", FMOD_LOOP_BIDI, -1.0f,
         [](int k, int n) {
             const int q = (k + n - 1) % (2 * (n - 1));
             return q < n ? q : 2 * (n - 1) - q;
         }},
    };
    const std::vector<float> source = decode(ramp);
    const int length = static_cast<int>(source.size());
    ASSERT_EQ(length, 480);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OfflineSystem fresh(kBlock);
        FMOD_CHANNEL* channel = fresh.play(fresh.load(ramp, c.mode), true);
        ASSERT_EQ(FMOD_Channel_SetPan(channel, -1.0f), FMOD_OK);
        ASSERT_EQ(FMOD_Channel_SetFrequency(channel, 48000.0f * c.direction), FMOD_OK);
        ASSERT_EQ(FMOD_Channel_SetPaused(channel, 0), FMOD_OK);
        const std::vector<float> left = side(fresh.render(5 * length), 0);
        for (int k = 0; k < 5 * length; ++k) {
            const int frame = c.frame(k, length);
            ASSERT_EQ(left[k], frame < 0 ? 0.0f : source[frame]) << "frame " << k;
        }
    }
}

TEST_F(MixerTest, PitchedLoopsStayContinuous)
{
    // At a rate that never lands on a source frame, a loop must read across
    // its ends and turns without a jump: a smooth ramp's output moves at most
    // a little more than one pitched step per frame.
    const std::vector<float> source = decode(ramp);
    float maxStep = 0;
    for (size_t i = 1; i < source.size(); ++i)
        maxStep = std::max(maxStep, std::abs(source[i] - source[i - 1]));
    for (float rate : {1.37f, -1.37f, 0.31f, -2.9f}) {
        SCOPED_TRACE(rate);
        OfflineSystem fresh(kBlock);
        FMOD_CHANNEL* channel = fresh.play(fresh.load(ramp, FMOD_LOOP_BIDI), true);
        ASSERT_EQ(FMOD_Channel_SetPan(channel, -1.0f), FMOD_OK);
        ASSERT_EQ(FMOD_Channel_SetFrequency(channel, 48000.0f * rate), FMOD_OK);
        ASSERT_EQ(FMOD_Channel_SetPaused(channel, 0), FMOD_OK);
        const std::vector<float> left = side(fresh.render(20 * kBlock), 0);
        for (size_t k = 1; k < left.size(); ++k)
            ASSERT_LE(std::abs(left[k] - left[k - 1]), maxStep * std::abs(rate) * 1.2f + 1e-4f) << "frame " << k;
        float low = 1, high = -1;
        for (float x : left) {
            low = std::min(low, x);
            high = std::max(high, x);
        }
        EXPECT_NEAR(low, source.front(), 0.01f);
        EXPECT_NEAR(high, source.back(), 0.01f);
    }
}

TEST_F(MixerTest, StopSilencesWithinOneBlock)
{
    FMOD_CHANNEL* channel = system.play(system.load(sine, FMOD_LOOP_NORMAL));
    system.render(3 * kBlock);
    ASSERT_EQ(FMOD_Channel_Stop(channel), FMOD_OK);
    const std::vector<float> fading = system.render(kBlock);
    // A short fade, never louder than the sound, then nothing.
    for (int k = 0; k < kBlock; ++k) {
        const float envelope = std::max(0.0f, 1.0f - static_cast<float>(k) / 64.0f);
        EXPECT_LE(std::abs(fading[2 * k]), envelope * 0.36f + 1e-6f) << k;
    }
    EXPECT_EQ(peak(system.render(kBlock)), 0.0f);
    FMOD_BOOL playing = 1;
    EXPECT_EQ(FMOD_Channel_IsPlaying(channel, &playing), FMOD_ERR_INVALID_HANDLE);
}

// A stop with a fade of its own goes down in a straight line from the level
// it had to silence over exactly its length in frames, across blocks, while
// its handle is free at once; a new start on the freed slot does not cut it.
TEST_F(MixerTest, StopWithFadeFadesInAStraightLineOverItsLength)
{
    const float amplitude = decode(level)[0];
    ASSERT_GT(std::abs(amplitude), 0.4f);
    const struct
    {
        float milliseconds;
        int frames;
    } cases[] = {{10.0f, 480}, {5.0f, 240}, {1.0f / 48, 1}, {0.0f, 1}, {100.0f, 4800}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.milliseconds) + " ms");
        OfflineSystem fresh(kBlock);
        FMOD_SOUND* sound = fresh.load(level, FMOD_LOOP_NORMAL);
        FMOD_CHANNEL* channel = fresh.play(sound, true);
        ASSERT_EQ(FMOD_Channel_SetPan(channel, -1.0f), FMOD_OK);
        ASSERT_EQ(FMOD_Channel_SetPaused(channel, 0), FMOD_OK);
        fresh.render(kBlock + 7);
        ASSERT_EQ(FMOD_Channel_StopWithFade(channel, c.milliseconds), FMOD_OK);
        FMOD_BOOL playing = 1;
        EXPECT_EQ(FMOD_Channel_IsPlaying(channel, &playing), FMOD_ERR_INVALID_HANDLE);
        // Heard only on the right, so the left is the fade alone.
        FMOD_CHANNEL* next = fresh.play(sound, true);
        ASSERT_EQ(FMOD_Channel_SetPan(next, 1.0f), FMOD_OK);
        ASSERT_EQ(FMOD_Channel_SetPaused(next, 0), FMOD_OK);

        // The fade starts at the next block boundary, where the render above
        // left 249 frames of the block it was in.
        const std::vector<float> heard = side(fresh.render(kBlock - 7 + c.frames + 2 * kBlock), 0);
        const size_t begin = kBlock - 7;
        for (size_t k = 0; k < begin; ++k)
            ASSERT_EQ(heard[k], amplitude) << k;
        for (int k = 0; k < c.frames; ++k) {
            const float expected = amplitude * (1.0f - static_cast<float>(k) / static_cast<float>(c.frames));
            ASSERT_NEAR(heard[begin + static_cast<size_t>(k)], expected, 2e-4f) << k;
        }
        for (size_t k = begin + static_cast<size_t>(c.frames); k < heard.size(); ++k)
            ASSERT_EQ(heard[k], 0.0f) << k;
        FMOD_BOOL nextPlaying = 0;
        EXPECT_EQ(FMOD_Channel_IsPlaying(next, &nextPlaying), FMOD_OK);
    }
}

TEST_F(MixerTest, StopWithFadeRefusesLengthsOutOfRange)
{
    FMOD_CHANNEL* channel = system.play(system.load(sine, FMOD_LOOP_NORMAL));
    for (float bad : {-1.0f, 60000.5f, std::nanf(""), INFINITY})
        EXPECT_EQ(FMOD_Channel_StopWithFade(channel, bad), FMOD_ERR_INVALID_PARAM) << bad;
    FMOD_BOOL playing = 0;
    EXPECT_EQ(FMOD_Channel_IsPlaying(channel, &playing), FMOD_OK);
    EXPECT_EQ(FMOD_Channel_StopWithFade(nullptr, 5.0f), FMOD_ERR_INVALID_HANDLE);
}

TEST_F(MixerTest, PausedAndRateZeroAreSilentAndHoldTheirPlace)
{
    const std::vector<float> source = decode(sine);
    const struct
    {
        const char* name;
        std::function<void(FMOD_CHANNEL*)> hold, release;
    } cases[] = {
        {"paused", [](FMOD_CHANNEL* c) { EXPECT_EQ(FMOD_Channel_SetPaused(c, 1), FMOD_OK); },
         [](FMOD_CHANNEL* c) { EXPECT_EQ(FMOD_Channel_SetPaused(c, 0), FMOD_OK); }},
        {"rate 0", [](FMOD_CHANNEL* c) { EXPECT_EQ(FMOD_Channel_SetFrequency(c, 0.0f), FMOD_OK); },
         [](FMOD_CHANNEL* c) { EXPECT_EQ(FMOD_Channel_SetFrequency(c, 48000.0f), FMOD_OK); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OfflineSystem fresh(kBlock);
        FMOD_CHANNEL* channel = fresh.play(fresh.load(sine), true);
        ASSERT_EQ(FMOD_Channel_SetPan(channel, -1.0f), FMOD_OK);
        c.hold(channel);
        ASSERT_EQ(FMOD_Channel_SetPaused(channel, 0), FMOD_OK);
        c.hold(channel);
        EXPECT_EQ(peak(fresh.render(8 * kBlock)), 0.0f);
        FMOD_BOOL playing = 0;
        EXPECT_EQ(FMOD_Channel_IsPlaying(channel, &playing), FMOD_OK);
        EXPECT_TRUE(playing);
        // It was held before its first frame, so it starts as if just started.
        c.release(channel);
        const std::vector<float> left = side(fresh.render(kBlock), 0);
        for (int k = 0; k < kBlock; ++k)
            ASSERT_EQ(left[k], source[k]) << k;
    }
}

TEST_F(MixerTest, PauseInMidSoundFadesOutAndResumesWhereItWas)
{
    FMOD_CHANNEL* channel = system.play(system.load(level, FMOD_LOOP_NORMAL));
    ASSERT_EQ(FMOD_Channel_SetPan(channel, -1.0f), FMOD_OK);
    system.render(kBlock);
    ASSERT_EQ(FMOD_Channel_SetPaused(channel, 1), FMOD_OK);
    const std::vector<float> fading = side(system.render(kBlock), 0);
    EXPECT_GT(fading[0], 0.4f);
    EXPECT_EQ(fading[64], 0.0f);
    EXPECT_EQ(peak(system.render(4 * kBlock)), 0.0f);
    ASSERT_EQ(FMOD_Channel_SetPaused(channel, 0), FMOD_OK);
    // Back over one block, without a jump.
    const std::vector<float> rising = side(system.render(kBlock), 0);
    for (int k = 1; k < kBlock; ++k)
        ASSERT_LE(std::abs(rising[k] - rising[k - 1]), 0.6f / kBlock) << k;
    EXPECT_NEAR(side(system.render(kBlock), 0)[0], 0.5f, 0.01f);
}

TEST_F(MixerTest, VolumeChangesGlideAcrossOneBlock)
{
    FMOD_CHANNEL* channel = system.play(system.load(level, FMOD_LOOP_NORMAL));
    ASSERT_EQ(FMOD_Channel_SetPan(channel, -1.0f), FMOD_OK);
    const std::vector<float> steady = side(system.render(kBlock), 0);
    EXPECT_NEAR(steady.front(), 0.5f, 0.001f); // no fade-in at the start
    ASSERT_EQ(FMOD_Channel_SetVolume(channel, 0.0f), FMOD_OK);
    const std::vector<float> falling = side(system.render(kBlock), 0);
    for (int k = 1; k < kBlock; ++k) {
        EXPECT_LT(falling[k], falling[k - 1] + 1e-6f) << k;
        ASSERT_LE(falling[k - 1] - falling[k], 0.51f / kBlock) << k;
    }
    EXPECT_LT(falling.back(), 0.01f);
    EXPECT_EQ(peak(system.render(kBlock)), 0.0f);
}

// A restart of a heard channel fades the old sound out under the new one.
// Without the fade the old sound would stop dead near a crest of the wave,
// a jump no sine of this pitch makes: the bound below would reject it.
TEST_F(MixerTest, ReuseRestartFadesTheOldSoundUnderTheNewOne)
{
    const std::vector<float> source = decode(sine);
    const float amplitude = peak(source);
    ASSERT_GT(amplitude, 0.4f);
    FMOD_SOUND* sound = system.load(sine, FMOD_LOOP_NORMAL);
    FMOD_CHANNEL* channel = system.play(sound);
    ASSERT_EQ(FMOD_Channel_SetPan(channel, -1.0f), FMOD_OK);
    const std::vector<float> before = side(system.render(kBlock), 0);

    ASSERT_EQ(restart(system, sound, channel), channel);
    ASSERT_EQ(FMOD_Channel_SetPan(channel, -1.0f), FMOD_OK);
    std::vector<float> heard = side(system.render(kBlock), 0);

    // The old sine moves by at most its own step per frame plus the fade's
    // slope; the new one adds its own onset, then its own step.
    const float sineStep = largestStep(source);
    const float bound = sineStep + std::max(std::abs(source[0]), sineStep) + amplitude / kFade + 1e-4f;
    EXPECT_GT(std::abs(source[0] - before.back()), bound) << "a hard cut would pass unnoticed";
    heard.insert(heard.begin(), before.back());
    for (size_t k = 1; k < heard.size(); ++k)
        ASSERT_LE(std::abs(heard[k] - heard[k - 1]), bound) << "frame " << k - 1 << " after the restart";
    heard.erase(heard.begin());

    // The new sound starts on its first frame; once the old one's fade is
    // over, only the new sound is heard, exactly.
    for (int k = 0; k < kBlock; ++k) {
        const float envelope = std::max(0.0f, 1.0f - static_cast<float>(k) / kFade);
        if (k < kFade)
            ASSERT_LE(std::abs(heard[k] - source[k]), envelope * amplitude + 1e-4f) << k;
        else
            ASSERT_EQ(heard[k], source[k]) << k;
    }

    // The tail's end frees nothing: the channel plays on.
    system.render(4 * kBlock);
    FMOD_BOOL playing = 0;
    EXPECT_EQ(FMOD_Channel_IsPlaying(channel, &playing), FMOD_OK);
    EXPECT_TRUE(playing);
}

TEST_F(MixerTest, TakingOverTheOldestBusyChannelFadesItOut)
{
    const std::vector<float> source = decode(sine);
    const float amplitude = peak(source);
    OfflineSystem full(kBlock, 2);
    FMOD_SOUND* sound = full.load(sine, FMOD_LOOP_NORMAL);
    FMOD_CHANNEL* oldest = full.play(sound);
    FMOD_CHANNEL* newer = full.play(sound);
    ASSERT_EQ(FMOD_Channel_SetPan(oldest, -1.0f), FMOD_OK);
    ASSERT_EQ(FMOD_Channel_SetPan(newer, 1.0f), FMOD_OK);
    const std::vector<float> before = side(full.render(kBlock), 0);

    // Paused, so the left side holds nothing but what is left of the oldest.
    full.play(sound, true);
    FMOD_BOOL playing = 0;
    EXPECT_EQ(FMOD_Channel_IsPlaying(oldest, &playing), FMOD_ERR_INVALID_HANDLE);
    const std::vector<float> out = full.render(kBlock);
    const std::vector<float> left = side(out, 0), right = side(out, 1);

    const float bound = largestStep(source) + amplitude / kFade + 1e-4f;
    EXPECT_GT(std::abs(before.back()), bound) << "a hard cut would pass unnoticed";
    EXPECT_LE(std::abs(left[0] - before.back()), bound);
    for (int k = 0; k < kBlock; ++k) {
        const float envelope = std::max(0.0f, 1.0f - static_cast<float>(k) / kFade);
        ASSERT_LE(std::abs(left[k]), envelope * amplitude + 1e-6f) << k;
        if (k > 0) {
            ASSERT_LE(std::abs(left[k] - left[k - 1]), bound) << k;
        }
        ASSERT_EQ(right[k], source[kBlock + k]) << "the other channel plays on, frame " << k;
    }
    EXPECT_EQ(peak(side(full.render(kBlock), 0)), 0.0f);
}

// The tail still reads the old sound after FMOD_Sound_Release. With blocks
// shorter than the fade, the main thread runs between the tail's blocks; a
// sound freed there would be handed out again to the one loaded next.
TEST_F(MixerTest, ReleasedSoundOutlivesItsTail)
{
    constexpr int kShort = 16;
    std::vector<float> expected;
    for (bool release : {false, true}) {
        SCOPED_TRACE(release ? "released" : "kept");
        OfflineSystem fresh(kShort);
        FMOD_SOUND* old = fresh.load(sine, FMOD_LOOP_NORMAL);
        FMOD_SOUND* next = fresh.load(level, FMOD_LOOP_NORMAL);
        FMOD_CHANNEL* channel = fresh.play(old);
        ASSERT_EQ(FMOD_Channel_SetPan(channel, -1.0f), FMOD_OK);
        fresh.render(kBlock);
        restart(fresh, next, channel, true);
        if (release) {
            ASSERT_EQ(FMOD_Sound_Release(old), FMOD_OK);
        }
        std::vector<float> tail = side(fresh.render(kShort), 0);
        fresh.load(level, FMOD_LOOP_NORMAL);
        const std::vector<float> rest = side(fresh.render(kBlock), 0);
        tail.insert(tail.end(), rest.begin(), rest.end());

        EXPECT_GT(std::abs(tail[0]), 0.3f);
        EXPECT_NE(tail[kFade - 1], 0.0f) << "the fade spans its blocks";
        EXPECT_EQ(peak(std::vector<float>(tail.begin() + kFade, tail.end())), 0.0f);
        if (!release) {
            expected = tail;
            continue;
        }
        for (size_t k = 0; k < tail.size(); ++k)
            ASSERT_EQ(tail[k], expected[k]) << k;
    }
}

} // namespace
