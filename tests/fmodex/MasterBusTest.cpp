#include "DenormalGuard.h"
#include "OfflineSystem.h"
#include "SoxSample.h"
#include "System.h"
#include "SystemProbe.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <limits>

// The master bus rendered offline: master volume, the limiter at full scale,
// and the guards that keep the output finite and the mixer fast.

namespace {

constexpr int kBlock = 256;

class MasterBusTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        samples = new SampleDirectory;
        SoxSample s;
        s.rate = 48000;
        s.seconds = 0.5;
        s.synth = "sine 100";
        s.effects = "vol 0.9";
        loud = samples->make("loud.wav", s);
        s.synth = "square 1"; // one steady level for the whole file
        s.effects = "vol 0.25";
        level = samples->make("level.wav", s);
    }
    static void TearDownTestSuite() { delete samples; }

    // A mono float WAV holding exactly these samples.
    static std::string floatWav(const std::string& name, const std::vector<float>& frames)
    {
        const std::string path = samples->path() + "/" + name;
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        if (!file)
            return path;
        // libsndfile would otherwise scale and clip what it writes.
        sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_FALSE);
        sf_command(file, SFC_SET_CLIPPING, nullptr, SF_FALSE);
        EXPECT_EQ(sf_writef_float(file, frames.data(), static_cast<sf_count_t>(frames.size())),
                  static_cast<sf_count_t>(frames.size()));
        sf_close(file);
        return path;
    }

    static FMOD_CHANNELGROUP* master(const OfflineSystem& system)
    {
        FMOD_CHANNELGROUP* group = nullptr;
        EXPECT_EQ(FMOD_System_GetMasterChannelGroup(system.get(), &group), FMOD_OK);
        return group;
    }

    static SampleDirectory* samples;
    static std::string loud, level;
};

SampleDirectory* MasterBusTest::samples = nullptr;
std::string MasterBusTest::loud, MasterBusTest::level;

TEST_F(MasterBusTest, BelowFullScaleTheMixLeavesBitForBit)
{
    // Three steady voices sum to 0.75 x pan gain: below the ceiling, so what
    // leaves must be the plain float sum, not something close to it.
    OfflineSystem system(kBlock);
    FMOD_SOUND* sound = system.load(level, FMOD_LOOP_NORMAL);
    for (int v = 0; v < 3; ++v)
        system.play(sound);
    const std::vector<float> out = system.render(8 * kBlock);
    const float one = out[0] / 3.0f;
    ASSERT_NEAR(one, 0.25f * std::cos(0.78539816339744831f), 1e-3f);
    // The voice's own level, as the mixer computes it for one voice alone.
    OfflineSystem single(kBlock);
    single.play(single.load(level, FMOD_LOOP_NORMAL));
    const float voice = single.render(kBlock)[0];
    const float sum = (voice + voice) + voice;
    for (size_t k = 0; k < out.size(); ++k)
        ASSERT_EQ(out[k], sum) << "sample " << k;
}

TEST_F(MasterBusTest, SixteenLoudVoicesStayWithinFullScaleAndTheLimiterLetsGo)
{
    OfflineSystem system(kBlock);
    FMOD_SOUND* sound = system.load(loud);
    for (int v = 0; v < 16; ++v)
        system.play(sound);
    // Half a second of sixteen voices in phase: eleven times full scale
    // without the limiter.
    const std::vector<float> limited = system.render(96 * kBlock);
    EXPECT_LE(peak(limited), 1.0f);
    EXPECT_GE(peak(limited), 0.99f) << "the limiter holds the peaks at the ceiling, not below";

    // Once they have ended and the release is over (about half a second
    // from this deep a reduction), a quiet voice passes untouched again.
    system.render(192 * kBlock);
    system.play(system.load(level, FMOD_LOOP_NORMAL));
    OfflineSystem reference(kBlock);
    reference.play(reference.load(level, FMOD_LOOP_NORMAL));
    const std::vector<float> after = system.render(4 * kBlock);
    const std::vector<float> expected = reference.render(4 * kBlock);
    for (size_t k = 0; k < after.size(); ++k)
        ASSERT_EQ(after[k], expected[k]) << "sample " << k;
}

TEST_F(MasterBusTest, MasterVolumeScalesTheSumAndRefusesWhatItCannotBe)
{
    OfflineSystem system(kBlock);
    FMOD_CHANNELGROUP* group = master(system);
    float volume = 0;
    ASSERT_EQ(FMOD_ChannelGroup_GetVolume(group, &volume), FMOD_OK);
    EXPECT_EQ(volume, 1.0f);

    const struct
    {
        float volume;
        FMOD_RESULT result;
    } cases[] = {
        {-0.1f, FMOD_ERR_INVALID_PARAM},
        {4.5f, FMOD_ERR_INVALID_PARAM},
        {std::numeric_limits<float>::quiet_NaN(), FMOD_ERR_INVALID_FLOAT},
        {std::numeric_limits<float>::infinity(), FMOD_ERR_INVALID_FLOAT},
        {0.5f, FMOD_OK},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FMOD_ChannelGroup_SetVolume(group, c.volume), c.result) << c.volume;
    ASSERT_EQ(FMOD_ChannelGroup_GetVolume(group, &volume), FMOD_OK);
    EXPECT_EQ(volume, 0.5f);

    OfflineSystem reference(kBlock);
    reference.play(reference.load(level, FMOD_LOOP_NORMAL));
    system.play(system.load(level, FMOD_LOOP_NORMAL));
    // The first block glides from the old volume; after it, exactly half.
    const std::vector<float> out = system.render(4 * kBlock);
    const std::vector<float> full = reference.render(4 * kBlock);
    for (size_t k = 2 * kBlock; k < out.size(); ++k)
        ASSERT_EQ(out[k], full[k] * 0.5f) << k;

    // The group is no channel, and a channel is no group.
    FMOD_CHANNEL* channel = system.play(system.load(level));
    EXPECT_EQ(FMOD_Channel_SetVolume(reinterpret_cast<FMOD_CHANNEL*>(group), 1.0f), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(FMOD_ChannelGroup_SetVolume(reinterpret_cast<FMOD_CHANNELGROUP*>(channel), 1.0f),
              FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(FMOD_ChannelGroup_SetVolume(nullptr, 1.0f), FMOD_ERR_INVALID_HANDLE);
}

TEST_F(MasterBusTest, NonFiniteSamplesInAFileAreHeardAsSilence)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> frames(4800, 0.5f);
    frames[100] = nan;
    frames[101] = inf;
    frames[2000] = -inf;
    for (size_t k = 3000; k < 3100; ++k)
        frames[k] = nan;
    // Finite but so large that the interpolator overflows on them.
    frames[4000] = std::numeric_limits<float>::max();
    frames[4001] = -std::numeric_limits<float>::max();
    const std::string path = floatWav("poison.wav", frames);

    OfflineSystem system(kBlock);
    FMOD_SOUND* sound = system.load(path, FMOD_LOOP_NORMAL);
    FMOD_CHANNEL* pitched = system.play(sound);
    ASSERT_EQ(FMOD_Channel_SetFrequency(pitched, 48000.0f * 1.37f), FMOD_OK);
    system.play(sound);
    const std::vector<float> out = system.render(3 * 4800);
    for (size_t k = 0; k < out.size(); ++k) {
        ASSERT_TRUE(std::isfinite(out[k])) << "sample " << k;
        ASSERT_LE(std::abs(out[k]), 1.0f) << "sample " << k;
    }
    // The rest of the sound is still heard.
    EXPECT_GT(peak(out), 0.5f);
}

TEST_F(MasterBusTest, DenormalsAreFlushedWhileMixingAndTheCallersModeComesBack)
{
#if defined(TAMBRIX_DENORMALS_X86)
    // A sound of nothing but denormal samples mixes to exact zeros, however
    // the caller's thread was set.
    const std::string path = floatWav("denormal.wav", std::vector<float>(4800, 1.0e-40f));
    OfflineSystem system(kBlock);
    system.play(system.load(path));
    const unsigned int before = _mm_getcsr() & ~0x3fu; // without the sticky exception flags
    const std::vector<float> out = system.render(4800);
    EXPECT_EQ(_mm_getcsr() & ~0x3fu, before);
    for (size_t k = 0; k < out.size(); ++k)
        ASSERT_EQ(out[k], 0.0f) << k;
    {
        fmodex::DenormalGuard guard;
        EXPECT_EQ(_mm_getcsr() & (fmodex::DenormalGuard::kFlushToZero | fmodex::DenormalGuard::kDenormalsAreZero),
                  fmodex::DenormalGuard::kFlushToZero | fmodex::DenormalGuard::kDenormalsAreZero);
    }
    EXPECT_EQ(_mm_getcsr() & ~0x3fu, before);
#else
    GTEST_SKIP() << "no denormal control on this processor";
#endif
}

TEST_F(MasterBusTest, CommandsForAnAudioThreadThatDoesNotRunAreBounded)
{
    // Offline, nothing renders between these calls: the queue fills, and
    // what is set aside must stop growing at its bound.
    OfflineSystem system(kBlock);
    FMOD_SOUND* sound = system.load(level, FMOD_LOOP_NORMAL);
    for (int press = 0; press < 20000; ++press) {
        FMOD_CHANNEL* channel = system.play(sound);
        FMOD_Channel_SetVolume(channel, 0.5f);
        FMOD_Channel_SetPan(channel, 0.1f);
        FMOD_Channel_Stop(channel);
    }
    EXPECT_LE(fmodex::waitingCommands(system.get()), fmodex::System::kMaxWaitingCommands);
    EXPECT_GT(fmodex::waitingCommands(system.get()), 0u);
    // And the system still works once the mixer runs again.
    system.render(48000);
    int playing = -1;
    ASSERT_EQ(FMOD_System_GetChannelsPlaying(system.get(), &playing), FMOD_OK);
    EXPECT_EQ(playing, 0);
}

} // namespace
