/*
 * Renders a looped ramp offline and compares the output frame by frame with the decoded source, to
 * prove that starts and ends set on the DSP clock land on their exact frame. The tests share one
 * ramp file and its decoded frames, while each case builds its own system, so its clock begins at
 * 0. A case reads the clock, sets 64-bit delays relative to it on a paused channel or a sounding
 * one, then renders and checks one side of the stereo output. Panning fully to one side lets the
 * expected values be the source frames themselves, compared without tolerance outside the fades.
 */
#include "Mixer.h"
#include "OfflineSystem.h"
#include "SoxSample.h"
#include "io/Decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

// Starts and ends on a given frame of the DSP clock, rendered offline.
namespace {

// Taken from the mixer, so the expected length of a fade follows the mixer's own.
constexpr int kFade = fmodex::Mixer::kFadeFrames;
constexpr int kRampFrames = 480;

// Holds the ramp for the whole suite: `samples` is created once and deleted after the last test,
// and `source` is the reference that rendered frames are compared with.
class DspClockTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        samples = new SampleDirectory;
        SoxSample s;
        s.rate = 48000;
        s.seconds = 0.01; // 480 frames of a ramp: every frame tells where it is
        // One period at 100 Hz is 48000 / 100 = 480 frames, exactly the file's length, so no value
        // recurs within a pass and a shift by one frame shows up as a mismatch.
        s.synth = "sawtooth 100";
        ramp = samples->make("ramp.wav", s);
        fmodex::DecodedAudio audio;
        ASSERT_EQ(fmodex::decodeFile(ramp.c_str(), audio), fmodex::DecodeStatus::Ok);
        source = audio.frames;
        ASSERT_EQ(source.size(), static_cast<size_t>(kRampFrames));
        // With a silent first frame, a start that came one frame late could not be told from the
        // silence before it.
        ASSERT_NE(source[0], 0.0f) << "the first frame must be heard";
    }
    static void TearDownTestSuite() { delete samples; }

    static SampleDirectory* samples;
    static std::string ramp;
    static std::vector<float> source;
};

SampleDirectory* DspClockTest::samples = nullptr;
std::string DspClockTest::ramp;
std::vector<float> DspClockTest::source;

// Joins the two 32-bit halves in which the API hands out the clock, so that tests can do plain
// arithmetic on it.
std::uint64_t dspClock(FMOD_SYSTEM* system)
{
    unsigned int hi = 0, lo = 0;
    EXPECT_EQ(FMOD_System_GetDSPClock(system, &hi, &lo), FMOD_OK);
    return (std::uint64_t(hi) << 32) | lo;
}

FMOD_RESULT setDelay(FMOD_CHANNEL* channel, FMOD_DELAYTYPE type, std::uint64_t clock)
{
    return FMOD_Channel_SetDelay(channel, type, static_cast<unsigned int>(clock >> 32),
                                 static_cast<unsigned int>(clock));
}

// The halves begin at 7 so that a call that succeeds without writing them cannot pass for a delay
// of 0, which some tests expect.
std::uint64_t delayOf(FMOD_CHANNEL* channel, FMOD_DELAYTYPE type)
{
    unsigned int hi = 7, lo = 7;
    EXPECT_EQ(FMOD_Channel_GetDelay(channel, type, &hi, &lo), FMOD_OK);
    return (std::uint64_t(hi) << 32) | lo;
}

// A looped ramp on one side, started the way a scheduler does it: paused,
// given its frame, then unpaused.
FMOD_CHANNEL* playAt(OfflineSystem& system, FMOD_SOUND* sound, std::uint64_t clock, float pan = -1.0f)
{
    FMOD_CHANNEL* channel = system.play(sound, true);
    EXPECT_EQ(FMOD_Channel_SetPan(channel, pan), FMOD_OK);
    EXPECT_EQ(setDelay(channel, FMOD_DELAYTYPE_DSPCLOCK_START, clock), FMOD_OK);
    EXPECT_EQ(FMOD_Channel_SetPaused(channel, 0), FMOD_OK);
    return channel;
}

// A failing call counts as not playing, so a handle that is refused after its sound has ended
// gives false too.
bool playing(FMOD_CHANNEL* channel)
{
    FMOD_BOOL on = 0;
    return FMOD_Channel_IsPlaying(channel, &on) == FMOD_OK && on;
}

// Two channels play the same ramp in one render, the delayed one on the left and an undelayed one
// on the right. The right side shows that waiting for a frame inside a block does not shift the
// other channel.
TEST_F(DspClockTest, StartLandsOnItsFrameAtAnyBlockSize)
{
    for (int block : {64, 1024}) {
        // From the next block's first frame to a few blocks on, and the
        // frames on either side of a block boundary.
        for (int offset : {0, 1, block - 1, block, block + 5, 3 * block + 17}) {
            SCOPED_TRACE("block " + std::to_string(block) + ", offset " + std::to_string(offset));
            OfflineSystem system(static_cast<unsigned int>(block));
            FMOD_SOUND* sound = system.load(ramp, FMOD_LOOP_NORMAL);
            system.render(block); // a clock that is not 0
            const std::uint64_t base = dspClock(system.get());
            ASSERT_EQ(base, static_cast<std::uint64_t>(block));

            FMOD_CHANNEL* delayed = playAt(system, sound, base + offset);
            // A start without a delay beside it plays from the block's start.
            FMOD_CHANNEL* plain = system.play(sound, true);
            ASSERT_EQ(FMOD_Channel_SetPan(plain, 1.0f), FMOD_OK);
            ASSERT_EQ(FMOD_Channel_SetPaused(plain, 0), FMOD_OK);
            EXPECT_EQ(delayOf(delayed, FMOD_DELAYTYPE_DSPCLOCK_START), base + offset);

            // Whole blocks that cover the wait and two passes of the ramp, so that the loop's seam
            // is compared as well. With block 64 and offset 209 that is (209 + 960) / 64 + 1 = 19
            // blocks, or 1216 frames for the 1169 needed.
            const int frames = ((offset + 2 * kRampFrames) / block + 1) * block;
            const std::vector<float> out = system.render(frames);
            const std::vector<float> left = side(out, 0), right = side(out, 1);
            for (int k = 0; k < offset; ++k)
                ASSERT_EQ(left[k], 0.0f) << "before its frame, frame " << k;
            for (int k = offset; k < offset + 2 * kRampFrames; ++k)
                ASSERT_EQ(left[k], source[(k - offset) % kRampFrames]) << "frame " << k;
            for (int k = 0; k < frames; ++k)
                ASSERT_EQ(right[k], source[k % kRampFrames]) << "the plain start, frame " << k;
            EXPECT_TRUE(playing(delayed));
        }
    }
}

// A late start is not skipped ahead: the next block must begin with the ramp's first frame,
// however long ago the start was due.
TEST_F(DspClockTest, StartWhoseFrameHasPassedStartsAtOnce)
{
    constexpr int kBlock = 256;
    const struct
    {
        const char* name;
        std::function<void(FMOD_CHANNEL*, std::uint64_t now, OfflineSystem&)> schedule;
    } cases[] = {
        {"set behind the clock",
         [](FMOD_CHANNEL* c, std::uint64_t now, OfflineSystem&) {
             EXPECT_EQ(setDelay(c, FMOD_DELAYTYPE_DSPCLOCK_START, now - 100), FMOD_OK);
             EXPECT_EQ(FMOD_Channel_SetPaused(c, 0), FMOD_OK);
         }},
        {"the very first frame",
         [](FMOD_CHANNEL* c, std::uint64_t, OfflineSystem&) {
             // Frame 1 is the earliest that can be asked for, because a delay of 0 means no delay
             // at all.
             EXPECT_EQ(setDelay(c, FMOD_DELAYTYPE_DSPCLOCK_START, 1), FMOD_OK);
             EXPECT_EQ(FMOD_Channel_SetPaused(c, 0), FMOD_OK);
         }},
        {"passed while paused",
         [](FMOD_CHANNEL* c, std::uint64_t now, OfflineSystem& system) {
             // Due 128 frames on, but the 512 frames rendered next carry the clock past it while
             // the channel is still paused, so the start is already late when it is unpaused.
             EXPECT_EQ(setDelay(c, FMOD_DELAYTYPE_DSPCLOCK_START, now + kBlock / 2), FMOD_OK);
             EXPECT_EQ(peak(system.render(2 * kBlock)), 0.0f) << "a paused channel waits";
             EXPECT_EQ(FMOD_Channel_SetPaused(c, 0), FMOD_OK);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OfflineSystem system(kBlock);
        FMOD_SOUND* sound = system.load(ramp, FMOD_LOOP_NORMAL);
        system.render(4 * kBlock);
        FMOD_CHANNEL* channel = system.play(sound, true);
        ASSERT_EQ(FMOD_Channel_SetPan(channel, -1.0f), FMOD_OK);
        c.schedule(channel, dspClock(system.get()), system);
        const std::vector<float> left = side(system.render(kBlock), 0);
        for (int k = 0; k < kBlock; ++k)
            ASSERT_EQ(left[k], source[k % kRampFrames]) << "frame " << k;
    }
}

// Up to its end the channel must play untouched, then fade over `kFade` frames, then be silent and
// released.
TEST_F(DspClockTest, EndStopsOnItsFrameWithTheFade)
{
    for (int block : {64, 1024}) {
        // A negative offset lies in the past: the end comes at once.
        for (int offset : {-10, 0, 1, block / 2 + 3, block - 1, 2 * block + 5}) {
            SCOPED_TRACE("block " + std::to_string(block) + ", offset " + std::to_string(offset));
            OfflineSystem system(static_cast<unsigned int>(block));
            FMOD_CHANNEL* channel = system.play(system.load(ramp, FMOD_LOOP_NORMAL), true);
            ASSERT_EQ(FMOD_Channel_SetPan(channel, -1.0f), FMOD_OK);
            ASSERT_EQ(FMOD_Channel_SetPaused(channel, 0), FMOD_OK);
            // Puts the channel in the middle of the sound before its end is set. Both block sizes
            // leave it at ramp frame 128, as 2 * 64 = 128 and 2 * 1024 = 2048 = 4 * 480 + 128.
            system.render(2 * block);
            const std::uint64_t base = dspClock(system.get());
            ASSERT_EQ(setDelay(channel, FMOD_DELAYTYPE_DSPCLOCK_END, base + offset), FMOD_OK);

            const int end = std::max(offset, 0);
            // The division rounds down, so adding 2 leaves more than one full block after the fade
            // in which silence can be checked.
            const int frames = ((end + kFade) / block + 2) * block;
            const std::vector<float> left = side(system.render(frames), 0);
            // The frame that would sound without an end, counted from the start of this render and
            // wrapped round the loop.
            auto heard = [&](int k) { return source[(2 * block + k) % kRampFrames]; };
            for (int k = 0; k < end; ++k)
                ASSERT_EQ(left[k], heard(k)) << "before its end, frame " << k;
            EXPECT_EQ(left[end], heard(end)) << "the fade starts at full level";
            for (int k = end; k < end + kFade; ++k) {
                // A straight line from 1 at the end frame towards 0 serves as an upper bound only:
                // the fade may fall faster but may not be louder. The small tolerance absorbs
                // float rounding.
                const float envelope = 1.0f - static_cast<float>(k - end) / kFade;
                ASSERT_LE(std::abs(left[k]), envelope * std::abs(heard(k)) + 1e-6f) << "fading, frame " << k;
            }
            for (int k = end + kFade; k < frames; ++k)
                ASSERT_EQ(left[k], 0.0f) << "after the fade, frame " << k;
            EXPECT_FALSE(playing(channel)) << "its channel is free again";
        }
    }
}

// An end at or before the start must keep the channel from sounding, and so must a stop during the
// wait. In every case the channel has to be free afterwards.
TEST_F(DspClockTest, StartAndEndTogetherAndStopsOfWaitingStarts)
{
    constexpr int kBlock = 64;
    const struct
    {
        const char* name;
        int start, end; // offsets from the clock; end -1 for none
        bool stop;      // a stop while it waits
        // The audible range, with `heardTo` exclusive and the fade included. With -1 for both, `k
        // >= heardTo` holds for every frame, so all of them must be silent.
        int heardFrom, heardTo;
    } cases[] = {
        {"start and end in one block", 10, 40, false, 10, 40 + kFade},
        {"an end blocks after its start", 10, 300, false, 10, 300 + kFade},
        {"an end before its start", 200, 100, false, -1, -1},
        {"stopped while it waits", 200, -1, true, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OfflineSystem system(kBlock);
        FMOD_SOUND* sound = system.load(ramp, FMOD_LOOP_NORMAL);
        const std::uint64_t base = dspClock(system.get());
        FMOD_CHANNEL* channel = system.play(sound, true);
        ASSERT_EQ(FMOD_Channel_SetPan(channel, -1.0f), FMOD_OK);
        ASSERT_EQ(setDelay(channel, FMOD_DELAYTYPE_DSPCLOCK_START, base + c.start), FMOD_OK);
        if (c.end >= 0) {
            ASSERT_EQ(setDelay(channel, FMOD_DELAYTYPE_DSPCLOCK_END, base + c.end), FMOD_OK);
        }
        ASSERT_EQ(FMOD_Channel_SetPaused(channel, 0), FMOD_OK);
        // These 128 frames pass before the stop, so a start due at 200 is still waiting when it
        // comes.
        std::vector<float> left = side(system.render(2 * kBlock), 0);
        if (c.stop) {
            ASSERT_EQ(FMOD_Channel_Stop(channel), FMOD_OK);
        }
        const std::vector<float> more = side(system.render(8 * kBlock), 0);
        left.insert(left.end(), more.begin(), more.end());
        for (int k = 0; k < static_cast<int>(left.size()); ++k) {
            // Frames inside the fade meet neither condition and go unchecked here; the test of
            // ends covers their level.
            if (k < c.heardFrom || k >= c.heardTo) {
                ASSERT_EQ(left[k], 0.0f) << "frame " << k;
            } else if (k < c.heardTo - kFade) {
                ASSERT_EQ(left[k], source[(k - c.heardFrom) % kRampFrames]) << "frame " << k;
            }
        }
        EXPECT_FALSE(playing(channel));
        // Begins at -1 so that the 0 expected below has to come from the call.
        int count = -1;
        EXPECT_EQ(FMOD_System_GetChannelsPlaying(system.get(), &count), FMOD_OK);
        EXPECT_EQ(count, 0);
    }
}

TEST_F(DspClockTest, ClockCountsTheFramesMixedAndDelaysKeepAll64Bits)
{
    constexpr int kBlock = 128;
    OfflineSystem system(kBlock);
    EXPECT_EQ(dspClock(system.get()), 0u);
    system.render(3 * kBlock);
    EXPECT_EQ(dspClock(system.get()), 3u * kBlock);
    system.render(kBlock);
    EXPECT_EQ(dspClock(system.get()), 4u * kBlock);
    EXPECT_EQ(FMOD_System_GetDSPClock(system.get(), nullptr, nullptr), FMOD_OK);

    // A start 2^32 frames on (a day at 48 kHz) waits: the high half counts.
    FMOD_SOUND* sound = system.load(ramp, FMOD_LOOP_NORMAL);
    // The low half alone is 5, which the clock, now at 512, has passed. If the high half were
    // lost, the channel would sound at once and the silence below would fail.
    const std::uint64_t far = (std::uint64_t(1) << 32) + 5;
    FMOD_CHANNEL* channel = playAt(system, sound, far);
    EXPECT_EQ(delayOf(channel, FMOD_DELAYTYPE_DSPCLOCK_START), far);
    EXPECT_EQ(delayOf(channel, FMOD_DELAYTYPE_DSPCLOCK_END), 0u);
    EXPECT_EQ(peak(system.render(4 * kBlock)), 0.0f);
    // A channel that waits for its frame counts as playing, though nothing is heard yet.
    EXPECT_TRUE(playing(channel));
    // 0 takes the delay back: it starts at once.
    ASSERT_EQ(setDelay(channel, FMOD_DELAYTYPE_DSPCLOCK_START, 0), FMOD_OK);
    std::vector<float> left = side(system.render(kBlock), 0);
    EXPECT_EQ(left[0], source[0]);

    // A restart on the same channel starts without the old one's delays.
    ASSERT_EQ(setDelay(channel, FMOD_DELAYTYPE_DSPCLOCK_END, dspClock(system.get()) + 10), FMOD_OK);
    // `FMOD_CHANNEL_REUSE` takes the channel to reuse from this variable and writes the result
    // back to it, so it must hold a valid handle before the call.
    FMOD_CHANNEL* again = channel;
    ASSERT_EQ(FMOD_System_PlaySound(system.get(), FMOD_CHANNEL_REUSE, sound, 0, &again), FMOD_OK);
    ASSERT_EQ(again, channel);
    EXPECT_EQ(delayOf(again, FMOD_DELAYTYPE_DSPCLOCK_END), 0u);
    // Runs 512 frames, well past the old end 10 frames on, which would stop the new sound if it
    // were still in force.
    system.render(4 * kBlock);
    EXPECT_TRUE(playing(again));
}

// Setting and reading must agree for each type: known types that are not kept give unsupported,
// while values that are no real type give an invalid parameter.
TEST_F(DspClockTest, DelayTypesItDoesNotKeepAreRefused)
{
    OfflineSystem system;
    FMOD_CHANNEL* channel = system.play(system.load(ramp, FMOD_LOOP_NORMAL), true);
    unsigned int hi = 0, lo = 0;
    const struct
    {
        FMOD_DELAYTYPE type;
        FMOD_RESULT result;
    } cases[] = {
        {FMOD_DELAYTYPE_END_MS, FMOD_ERR_UNSUPPORTED},
        {FMOD_DELAYTYPE_DSPCLOCK_PAUSE, FMOD_ERR_UNSUPPORTED},
        {FMOD_DELAYTYPE_MAX, FMOD_ERR_INVALID_PARAM},
        {FMOD_DELAYTYPE_FORCEINT, FMOD_ERR_INVALID_PARAM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        EXPECT_EQ(FMOD_Channel_SetDelay(channel, c.type, 0, 100), c.result);
        EXPECT_EQ(FMOD_Channel_GetDelay(channel, c.type, &hi, &lo), c.result);
    }
    // No clock before init.
    FMOD_SYSTEM* bare = nullptr;
    // Created but not initialised, so asking for its clock must give an error instead of 0.
    ASSERT_EQ(FMOD_System_Create(&bare), FMOD_OK);
    EXPECT_EQ(FMOD_System_GetDSPClock(bare, &hi, &lo), FMOD_ERR_UNINITIALIZED);
    FMOD_System_Release(bare);
}

} // namespace
