/*
 * Checks that the C API refuses every handle whose channel, sound or system is gone, and that
 * channels are restarted, taken over, ended and reported as expected. Each test builds its own
 * OfflineSystem, and most load the fixture's short tone, start channels, end them in one
 * particular way and then call with the old and new handles. Sound time moves only when a test
 * calls render, so whether a start has ended follows from counting frames. A shared helper runs a
 * dead channel handle through a list of channel calls, while the end callback passes what it saw
 * to its test through a global vector.
 */
#include "OfflineSystem.h"
#include "SoxSample.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace {

// The tone lasts 0.05 s at 48000 Hz, which is 2400 frames. Tests that need a start to end by
// itself rely on that length; the others load it looped so that it cannot run out underneath them.
class HandleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SoxSample sample;
        sample.rate = 48000;
        sample.seconds = 0.05;
        sample.synth = "sine 1000";
        shortSound = samples.make("short.wav", sample);
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to load an
        // empty path.
        ASSERT_FALSE(shortSound.empty());
    }

    // gtest builds a new fixture for each test, so the tone is written again every time and no
    // test depends on files left by another.
    SampleDirectory samples;
    std::string shortSound;
};

// The tests use the result purely as a handle value and never dereference it.
FMOD_CHANNEL* fakeChannel(std::uintptr_t value)
{
    return reinterpret_cast<FMOD_CHANNEL*>(value);
}

// Every channel call rejects a handle that names no live channel.
void expectChannelCallsRejected(FMOD_CHANNEL* channel)
{
    // These receive whatever the getters write. Their contents are not checked, only the result
    // codes.
    float f = 0;
    FMOD_BOOL b = 0;
    unsigned int hi = 0, lo = 0;
    // Stop comes first, which is harmless as long as the handle is dead. Were it live, entry 0
    // would be the one to fail and would end the channel for the entries after it. The lambdas
    // capture the locals by reference, so the list must not outlive this function.
    const std::vector<std::function<FMOD_RESULT()>> calls = {
        [&] { return FMOD_Channel_Stop(channel); },
        [&] { return FMOD_Channel_SetPaused(channel, 0); },
        [&] { return FMOD_Channel_GetPaused(channel, &b); },
        [&] { return FMOD_Channel_SetVolume(channel, 0.5f); },
        [&] { return FMOD_Channel_GetVolume(channel, &f); },
        [&] { return FMOD_Channel_SetFrequency(channel, 1000.0f); },
        [&] { return FMOD_Channel_GetFrequency(channel, &f); },
        [&] { return FMOD_Channel_SetPan(channel, 0.5f); },
        [&] { return FMOD_Channel_GetPan(channel, &f); },
        [&] { return FMOD_Channel_IsPlaying(channel, &b); },
        [&] { return FMOD_Channel_SetDelay(channel, FMOD_DELAYTYPE_DSPCLOCK_START, 0, 4096); },
        [&] { return FMOD_Channel_SetDelay(channel, FMOD_DELAYTYPE_DSPCLOCK_END, 0, 4096); },
        [&] { return FMOD_Channel_GetDelay(channel, FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo); },
    };
    // EXPECT keeps the loop going after a failure, so one run shows every call that accepts the
    // handle. The index printed is the position in the list: 0 is Stop, 12 is GetDelay.
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i](), FMOD_ERR_INVALID_HANDLE) << "channel call " << i;
}

TEST_F(HandleTest, NullAndForgedHandlesAreRejected)
{
    // Null, a small made-up value and all bits set: the lowest, an arbitrary and the highest value
    // a handle can have.
    for (std::uintptr_t value : {std::uintptr_t(0), std::uintptr_t(0x1234), ~std::uintptr_t(0)}) {
        SCOPED_TRACE(value);
        expectChannelCallsRejected(fakeChannel(value));

        FMOD_SYSTEM* system = reinterpret_cast<FMOD_SYSTEM*>(value);
        FMOD_SOUND* sound = reinterpret_cast<FMOD_SOUND*>(value);
        unsigned int version = 0, length = 0;
        int count = 0;
        FMOD_OUTPUTTYPE output;
        FMOD_MODE mode;
        FMOD_CHANNEL* channel = nullptr;
        EXPECT_EQ(FMOD_System_Release(system), FMOD_ERR_INVALID_HANDLE);
        EXPECT_EQ(FMOD_System_SetOutput(system, FMOD_OUTPUTTYPE_NOSOUND), FMOD_ERR_INVALID_HANDLE);
        EXPECT_EQ(FMOD_System_GetOutput(system, &output), FMOD_ERR_INVALID_HANDLE);
        EXPECT_EQ(FMOD_System_SetDSPBufferSize(system, 256, 4), FMOD_ERR_INVALID_HANDLE);
        EXPECT_EQ(FMOD_System_GetDSPBufferSize(system, &length, &count), FMOD_ERR_INVALID_HANDLE);
        EXPECT_EQ(FMOD_System_Init(system, 4093, FMOD_INIT_NORMAL, nullptr), FMOD_ERR_INVALID_HANDLE);
        EXPECT_EQ(FMOD_System_Update(system), FMOD_ERR_INVALID_HANDLE);
        EXPECT_EQ(FMOD_System_GetVersion(system, &version), FMOD_ERR_INVALID_HANDLE);
        EXPECT_EQ(FMOD_System_GetChannelsPlaying(system, &count), FMOD_ERR_INVALID_HANDLE);
        EXPECT_EQ(FMOD_System_GetDSPClock(system, &version, &version), FMOD_ERR_INVALID_HANDLE);
        EXPECT_EQ(FMOD_System_Close(system), FMOD_ERR_INVALID_HANDLE);
        EXPECT_EQ(FMOD_Sound_Release(sound), FMOD_ERR_INVALID_HANDLE);
        EXPECT_EQ(FMOD_Sound_GetMode(sound, &mode), FMOD_ERR_INVALID_HANDLE);

        // A valid system refuses a sound handle that names no sound.
        OfflineSystem live;
        // The system is valid here, so the sound handle alone can cause the refusal.
        EXPECT_EQ(FMOD_System_PlaySound(live.get(), FMOD_CHANNEL_FREE, sound, 0, &channel), FMOD_ERR_INVALID_HANDLE);
    }
}

TEST_F(HandleTest, StoppedChannelStaysInvalidAfterItsSlotIsReused)
{
    OfflineSystem system;
    FMOD_SOUND* sound = system.load(shortSound, FMOD_LOOP_NORMAL);
    FMOD_CHANNEL* first = system.play(sound);
    // Succeeds once; the helper's own Stop on the same handle must then be refused.
    ASSERT_EQ(FMOD_Channel_Stop(first), FMOD_OK);
    expectChannelCallsRejected(first);

    // The new start takes the same slot; the old handle must not reach it.
    FMOD_CHANNEL* second = system.play(sound);
    // Handles must differ between two starts even in one slot, otherwise the old one would be
    // accepted again.
    EXPECT_NE(first, second);
    expectChannelCallsRejected(first);
    FMOD_BOOL playing = 0;
    // The helper has just tried Stop through the old handle, so a second channel still playing
    // shows that the call did not reach it.
    EXPECT_EQ(FMOD_Channel_IsPlaying(second, &playing), FMOD_OK);
    EXPECT_TRUE(playing);
}

TEST_F(HandleTest, HandlesOfAReleasedSystemNeverReachANewOne)
{
    // Declared outside the block so that the handle values outlast the system they came from.
    FMOD_SYSTEM* oldSystem = nullptr;
    FMOD_SOUND* oldSound = nullptr;
    FMOD_CHANNEL* oldChannel = nullptr;
    {
        OfflineSystem system;
        oldSystem = system.get();
        oldSound = system.load(shortSound, FMOD_LOOP_NORMAL);
        oldChannel = system.play(oldSound);
    }
    // Same slot, same first sound and channel indexes.
    OfflineSystem fresh;
    FMOD_SOUND* sound = fresh.load(shortSound, FMOD_LOOP_NORMAL);
    FMOD_CHANNEL* channel = fresh.play(sound);
    ASSERT_NE(channel, nullptr);

    unsigned int version = 0;
    EXPECT_EQ(FMOD_System_GetVersion(oldSystem, &version), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(FMOD_System_GetDSPClock(oldSystem, &version, &version), FMOD_ERR_INVALID_HANDLE);
    // If this reached the new system, the last check on its channel would fail.
    EXPECT_EQ(FMOD_System_Release(oldSystem), FMOD_ERR_INVALID_HANDLE);
    FMOD_MODE mode;
    EXPECT_EQ(FMOD_Sound_GetMode(oldSound, &mode), FMOD_ERR_INVALID_HANDLE);
    FMOD_CHANNEL* out = nullptr;
    EXPECT_EQ(FMOD_System_PlaySound(fresh.get(), FMOD_CHANNEL_FREE, oldSound, 0, &out), FMOD_ERR_INVALID_HANDLE);
    expectChannelCallsRejected(oldChannel);
    FMOD_BOOL playing = 0;
    EXPECT_EQ(FMOD_Channel_IsPlaying(channel, &playing), FMOD_OK);
}

TEST_F(HandleTest, ClosingEndsSoundsAndChannels)
{
    OfflineSystem system;
    FMOD_SOUND* sound = system.load(shortSound, FMOD_LOOP_NORMAL);
    FMOD_CHANNEL* channel = system.play(sound);
    // Close ends sounds and channels but leaves the system handle valid, which is why it can be
    // initialised again below.
    ASSERT_EQ(FMOD_System_Close(system.get()), FMOD_OK);
    expectChannelCallsRejected(channel);
    FMOD_MODE mode;
    EXPECT_EQ(FMOD_Sound_GetMode(sound, &mode), FMOD_ERR_INVALID_HANDLE);

    // Initialised again, it hands out new handles; the old ones stay dead.
    ASSERT_EQ(FMOD_System_Init(system.get(), 16, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    FMOD_CHANNEL* again = system.play(system.load(shortSound, FMOD_LOOP_NORMAL));
    EXPECT_NE(again, channel);
    expectChannelCallsRejected(channel);
}

TEST_F(HandleTest, ReuseRestartsTheSameChannel)
{
    OfflineSystem system;
    FMOD_SOUND* sound = system.load(shortSound, FMOD_LOOP_NORMAL);
    FMOD_CHANNEL* channel = system.play(sound);
    // Moves the volume off its default, so the later check for 1.0 can tell a reset from a value
    // never changed.
    ASSERT_EQ(FMOD_Channel_SetVolume(channel, 0.25f), FMOD_OK);

    FMOD_CHANNEL* reused = channel;
    // The last argument works both ways: it names the channel to restart and receives the
    // resulting handle. The 1 before it asks for a paused start.
    ASSERT_EQ(FMOD_System_PlaySound(system.get(), FMOD_CHANNEL_REUSE, sound, 1, &reused), FMOD_OK);
    EXPECT_EQ(reused, channel);
    int playing = 0;
    EXPECT_EQ(FMOD_System_GetChannelsPlaying(system.get(), &playing), FMOD_OK);
    // The restart replaced the old start instead of adding one, and a paused channel counts as
    // playing.
    EXPECT_EQ(playing, 1);
    // A restart starts from the defaults and in the state asked for.
    float volume = 0;
    FMOD_BOOL paused = 0;
    EXPECT_EQ(FMOD_Channel_GetVolume(reused, &volume), FMOD_OK);
    EXPECT_EQ(volume, 1.0f);
    EXPECT_EQ(FMOD_Channel_GetPaused(reused, &paused), FMOD_OK);
    EXPECT_TRUE(paused);

    // Null and stale handles make REUSE act as FREE.
    FMOD_CHANNEL* none = nullptr;
    ASSERT_EQ(FMOD_System_PlaySound(system.get(), FMOD_CHANNEL_REUSE, sound, 0, &none), FMOD_OK);
    EXPECT_NE(none, nullptr);
    EXPECT_NE(none, channel);
    ASSERT_EQ(FMOD_Channel_Stop(none), FMOD_OK);
    FMOD_CHANNEL* stale = none;
    ASSERT_EQ(FMOD_System_PlaySound(system.get(), FMOD_CHANNEL_REUSE, sound, 0, &stale), FMOD_OK);
    EXPECT_NE(stale, none);
    EXPECT_EQ(FMOD_Channel_IsPlaying(none, &paused), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(FMOD_System_GetChannelsPlaying(system.get(), &playing), FMOD_OK);
    // The paused original and the last start remain; the stopped one in between is gone.
    EXPECT_EQ(playing, 2);
}

TEST_F(HandleTest, FreeTakesOverTheOldestStartWhenAllChannelsAreBusy)
{
    OfflineSystem system;
    FMOD_SOUND* sound = system.load(shortSound, FMOD_LOOP_NORMAL);
    std::vector<FMOD_CHANNEL*> channels;
    for (int i = 0; i < 4093; ++i)
        channels.push_back(system.play(sound, true));
    // Restarting the first one makes the second the oldest.
    FMOD_CHANNEL* first = channels[0];
    // The order of age is now 1, 2, ... 4092, 0. REUSE keeps the handle, so channels[0] stays
    // valid.
    ASSERT_EQ(FMOD_System_PlaySound(system.get(), FMOD_CHANNEL_REUSE, sound, 1, &first), FMOD_OK);

    FMOD_CHANNEL* taken = system.play(sound, true);
    ASSERT_NE(taken, nullptr);
    FMOD_BOOL playing = 0;
    EXPECT_EQ(FMOD_Channel_IsPlaying(channels[1], &playing), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(FMOD_Channel_IsPlaying(channels[0], &playing), FMOD_OK);
    EXPECT_EQ(FMOD_Channel_IsPlaying(channels[2], &playing), FMOD_OK);
    EXPECT_EQ(FMOD_Channel_IsPlaying(channels.back(), &playing), FMOD_OK);
    EXPECT_EQ(FMOD_Channel_IsPlaying(taken, &playing), FMOD_OK);
    int count = 0;
    EXPECT_EQ(FMOD_System_GetChannelsPlaying(system.get(), &count), FMOD_OK);
    // One start ended and one took its place: 4093 - 1 + 1.
    EXPECT_EQ(count, 4093);

    // The whole lot still mixes once unpaused.
    for (int i = 2; i < 4093; i += 97)
        ASSERT_EQ(FMOD_Channel_SetPaused(channels[i], 0), FMOD_OK);
    // The loop begins at index 2 because the handle at index 1 is dead. Steps of 97 unpause 43
    // channels, the last at index 4076.
    EXPECT_GT(peak(system.render(1024)), 0.0f);
}

TEST_F(HandleTest, OneShotEndFreesItsChannel)
{
    OfflineSystem system;
    FMOD_SOUND* sound = system.load(shortSound); // 2400 frames
    FMOD_CHANNEL* channel = system.play(sound);
    FMOD_CHANNEL* paused = system.play(sound, true);
    // 2048 of 2400 frames, so 352 are left and the channel must still be playing.
    system.render(2048);
    FMOD_BOOL playing = 0;
    EXPECT_EQ(FMOD_Channel_IsPlaying(channel, &playing), FMOD_OK);
    EXPECT_TRUE(playing);
    // Brings the total to 2560 frames, past the end at 2400.
    system.render(512);
    // No Update needed: every call first takes in the ended channels.
    EXPECT_EQ(FMOD_Channel_IsPlaying(channel, &playing), FMOD_ERR_INVALID_HANDLE);
    // It was true before the failing call, so IsPlaying writes false even when it refuses the
    // handle.
    EXPECT_FALSE(playing);
    // A paused start does not advance, so the same 2560 frames leave it alive.
    EXPECT_EQ(FMOD_Channel_IsPlaying(paused, &playing), FMOD_OK);
    int count = -1;
    EXPECT_EQ(FMOD_System_GetChannelsPlaying(system.get(), &count), FMOD_OK);
    EXPECT_EQ(count, 1);
}

TEST_F(HandleTest, ReleasedSoundStopsItsChannels)
{
    OfflineSystem system;
    FMOD_SOUND* sound = system.load(shortSound, FMOD_LOOP_NORMAL);
    FMOD_CHANNEL* channel = system.play(sound);
    // Gets the voice sounding first, so the release hits a sound in the middle of being mixed.
    system.render(256);
    ASSERT_EQ(FMOD_Sound_Release(sound), FMOD_OK);
    EXPECT_EQ(FMOD_Sound_Release(sound), FMOD_ERR_INVALID_HANDLE);
    FMOD_BOOL playing = 0;
    EXPECT_EQ(FMOD_Channel_IsPlaying(channel, &playing), FMOD_ERR_INVALID_HANDLE);
    system.render(256); // the fading voice still reads the sound safely
    // Exact silence is expected, so any fade has to finish within the 256 frames rendered just
    // before.
    EXPECT_EQ(peak(system.render(256)), 0.0f);
}

} // namespace

namespace {

// What the end callback was told, in order: the user data it read back.
std::vector<std::uintptr_t> endsSeen;

// Runs inside FMOD_System_Update. The handle it is given must still answer GetUserData, although
// the start it reports has ended. EXPECT is used because gtest's ASSERT macros need a function
// returning void.
FMOD_RESULT recordEnd(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* data1, void* data2)
{
    void* user = nullptr;
    EXPECT_EQ(type, FMOD_CHANNEL_CALLBACKTYPE_END);
    EXPECT_EQ(data1, nullptr);
    EXPECT_EQ(data2, nullptr);
    EXPECT_EQ(FMOD_Channel_GetUserData(channel, &user), FMOD_OK);
    endsSeen.push_back(reinterpret_cast<std::uintptr_t>(user));
    return FMOD_OK;
}

} // namespace

// Every way a start ends is reported once, by the next update and not
// before, with the user data of the start that ended; a start without a
// callback, one that still sounds and the new start of a reused channel are
// not.
TEST_F(HandleTest, EndCallbacksComeFromUpdateOncePerStart)
{
    OfflineSystem system;
    FMOD_SOUND* shortOne = system.load(shortSound); // 2400 frames
    FMOD_SOUND* loop = system.load(shortSound, FMOD_LOOP_NORMAL);
    // User data and callback belong to a single start, so both are set after each play. The number
    // passed as user data identifies the start in endsSeen.
    const auto watched = [&](FMOD_SOUND* sound, std::uintptr_t user) {
        FMOD_CHANNEL* channel = system.play(sound);
        EXPECT_EQ(FMOD_Channel_SetUserData(channel, reinterpret_cast<void*>(user)), FMOD_OK);
        EXPECT_EQ(FMOD_Channel_SetCallback(channel, &recordEnd), FMOD_OK);
        return channel;
    };
    // The vector is global and would keep entries if the test were repeated in one process.
    endsSeen.clear();
    watched(shortOne, 1);                        // plays to its end
    FMOD_CHANNEL* stopped = watched(loop, 2);    // stopped
    FMOD_CHANNEL* reused = watched(loop, 3);     // restarted in place
    FMOD_CHANNEL* unwatched = system.play(loop); // stopped, no callback
    watched(loop, 5);                            // rings on

    // Longer than 2400 frames, so start 1 plays out while the looped ones carry on.
    system.render(4096);
    ASSERT_EQ(FMOD_Channel_Stop(stopped), FMOD_OK);
    // Ends start 3 and begins another under the same handle, so the pending report must keep the
    // old start's user data.
    ASSERT_EQ(FMOD_System_PlaySound(system.get(), FMOD_CHANNEL_REUSE, loop, 0, &reused), FMOD_OK);
    ASSERT_EQ(FMOD_Channel_Stop(unwatched), FMOD_OK);
    EXPECT_TRUE(endsSeen.empty());
    // Preset to a non-null value, so the null checked below must have been written by the call.
    void* user = reinterpret_cast<void*>(1);
    EXPECT_EQ(FMOD_Channel_GetUserData(reused, &user), FMOD_OK);
    EXPECT_EQ(user, nullptr) << "a new start begins without user data";

    ASSERT_EQ(FMOD_System_Update(system.get()), FMOD_OK);
    // Reported in the order the starts ended: played out, stopped, restarted.
    EXPECT_EQ(endsSeen, (std::vector<std::uintptr_t>{1, 2, 3}));
    ASSERT_EQ(FMOD_Channel_Stop(reused), FMOD_OK); // its new start had no callback
    ASSERT_EQ(FMOD_System_Update(system.get()), FMOD_OK);
    // Still three: a second update does not repeat earlier reports, and the restart did not
    // inherit the callback.
    EXPECT_EQ(endsSeen.size(), 3u);

    // The calls check their handle and their out-parameter like the others.
    EXPECT_EQ(FMOD_Channel_SetCallback(stopped, &recordEnd), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(FMOD_Channel_SetUserData(fakeChannel(0x1234), nullptr), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(FMOD_Channel_GetUserData(stopped, &user), FMOD_ERR_INVALID_HANDLE);
    // This channel is already stopped, yet the result is INVALID_PARAM, so the null out-parameter
    // is checked before the handle.
    EXPECT_EQ(FMOD_Channel_GetUserData(reused, nullptr), FMOD_ERR_INVALID_PARAM);
}
