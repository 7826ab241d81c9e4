/*
 * Checks the result codes of the FMOD calls and the state they leave behind, mostly where a call
 * is refused. The fixture writes a short WAV before each test. Tests about settings and output
 * work on a system that is created but not yet started, while those about decoding and channels
 * use one that is already running offline. A refusal has to do more than return its code: the
 * earlier setting stays, or the sound handle comes back null.
 */
#include "OfflineSystem.h"
#include "SoxSample.h"
#include "fmod_tambrix.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>

namespace {

class ResultCodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SoxSample sample;
        sample.rate = 44100;
        sample.seconds = 0.05;
        wav = samples.make("tone.wav", sample);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on an empty
        // path.
        ASSERT_FALSE(wav.empty());
    }

    SampleDirectory samples;
    std::string wav;
};

// Stops short of Init, so a test can choose output and buffer size first, or see what a call gives
// without it. The destructor releases the system even when an ASSERT leaves the test early.
struct CreatedSystem
{
    CreatedSystem() { EXPECT_EQ(FMOD_System_Create(&system), FMOD_OK); }
    ~CreatedSystem() { FMOD_System_Release(system); }
    FMOD_SYSTEM* system = nullptr;
};

TEST_F(ResultCodeTest, VersionAndDefaults)
{
    CreatedSystem s;
    unsigned int version = 0;
    EXPECT_EQ(FMOD_System_GetVersion(s.system, &version), FMOD_OK);
    EXPECT_EQ(version, 0x00044464u);
    unsigned int length = 0;
    int count = 0;
    EXPECT_EQ(FMOD_System_GetDSPBufferSize(s.system, &length, &count), FMOD_OK);
    EXPECT_EQ(length, 1024u);
    EXPECT_EQ(count, 4);
    FMOD_OUTPUTTYPE output;
    EXPECT_EQ(FMOD_System_GetOutput(s.system, &output), FMOD_OK);
    EXPECT_EQ(output, FMOD_OUTPUTTYPE_AUTODETECT);
    // Nothing to play on before Init.
    FMOD_SOUND* sound = reinterpret_cast<FMOD_SOUND*>(1);
    // The handle starts as a made-up non-null pointer, so finding null afterwards proves that the
    // failed call wrote it.
    EXPECT_EQ(FMOD_System_CreateSound(s.system, wav.c_str(), FMOD_CREATESAMPLE, nullptr, &sound),
              FMOD_ERR_UNINITIALIZED);
    EXPECT_EQ(sound, nullptr);
}

TEST_F(ResultCodeTest, BadBufferSizesKeepThePreviousOnes)
{
    CreatedSystem s;
    // 16 x 128 differs from the default 1024 x 4, so a refusal that fell back to the defaults
    // would show up too.
    ASSERT_EQ(FMOD_System_SetDSPBufferSize(s.system, 16, 128), FMOD_OK);
    const struct
    {
        unsigned int length;
        int count;
    } bad[] = {{0, 4}, {16, 0}, {16, -1}, {0, -5}};
    for (const auto& b : bad) {
        EXPECT_EQ(FMOD_System_SetDSPBufferSize(s.system, b.length, b.count), FMOD_ERR_INVALID_PARAM)
            << b.length << " x " << b.count;
        unsigned int length = 0;
        int count = 0;
        FMOD_System_GetDSPBufferSize(s.system, &length, &count);
        EXPECT_EQ(length, 16u);
        EXPECT_EQ(count, 128);
    }
}

TEST_F(ResultCodeTest, OutputsThisBuildCannotOfferAreMissing)
{
    CreatedSystem s;
    for (FMOD_OUTPUTTYPE type : {FMOD_OUTPUTTYPE_DSOUND, FMOD_OUTPUTTYPE_WASAPI, FMOD_OUTPUTTYPE_ASIO,
                                 FMOD_OUTPUTTYPE_COREAUDIO, FMOD_OUTPUTTYPE_OPENSL}) {
        EXPECT_EQ(FMOD_System_SetOutput(s.system, type), FMOD_ERR_PLUGIN_MISSING) << type;
        FMOD_OUTPUTTYPE output;
        FMOD_System_GetOutput(s.system, &output);
        EXPECT_EQ(output, FMOD_OUTPUTTYPE_AUTODETECT);
    }
    // Comes after the loop because an accepted choice would replace the autodetect that each
    // refusal is checked against.
    EXPECT_EQ(FMOD_System_SetOutput(s.system, FMOD_OUTPUTTYPE_NOSOUND), FMOD_OK);
}

TEST_F(ResultCodeTest, JackWithoutServerFailsInitButTheSystemStillRuns)
{
    // Both variables must be set before Init tries to connect. The first keeps the JACK library
    // from launching a server itself, the second names one that does not exist, so the test also
    // holds on a machine where JACK is running. They stay set for the rest of the process.
    setenv("JACK_NO_START_SERVER", "1", 1);
    setenv("JACK_DEFAULT_SERVER", "tambrix-no-such-server", 1);
    CreatedSystem s;
    ASSERT_EQ(FMOD_System_SetOutput(s.system, FMOD_OUTPUTTYPE_JACK), FMOD_OK);
    ASSERT_EQ(FMOD_System_SetDSPBufferSize(s.system, 64, 4), FMOD_OK);
    // The error code here does not mean a dead system: Init reports that JACK failed but has
    // already moved to the nosound output, which the rest of the test plays on.
    EXPECT_EQ(FMOD_System_Init(s.system, 4093, FMOD_INIT_NORMAL, nullptr), FMOD_ERR_OUTPUT_INIT);
    FMOD_OUTPUTTYPE output;
    EXPECT_EQ(FMOD_System_GetOutput(s.system, &output), FMOD_OK);
    EXPECT_EQ(output, FMOD_OUTPUTTYPE_NOSOUND);

    // Sounds load and one-shots end on the nosound output's clock.
    FMOD_SOUND* sound = nullptr;
    ASSERT_EQ(FMOD_System_CreateSound(s.system, wav.c_str(), FMOD_CREATESAMPLE | FMOD_LOOP_OFF, nullptr, &sound),
              FMOD_OK);
    FMOD_CHANNEL* channel = nullptr;
    ASSERT_EQ(FMOD_System_PlaySound(s.system, FMOD_CHANNEL_FREE, sound, 0, &channel), FMOD_OK);
    FMOD_BOOL playing = 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Nobody calls render here, so the test waits in real time. The loop ends when the handle
    // stops being valid, not on the value of playing. The sound lasts 0.05 s; ten seconds only
    // bounds a stall, in which case the check below still gets FMOD_OK and fails.
    while (FMOD_Channel_IsPlaying(channel, &playing) == FMOD_OK && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(FMOD_Channel_IsPlaying(channel, &playing), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(FMOD_System_Close(s.system), FMOD_OK);
}

TEST_F(ResultCodeTest, DecodingFailuresPassThroughAndClearTheHandle)
{
    OfflineSystem system;
    const std::string notAudio = samples.writeFile("text.wav", "this is no audio at all, just some words\n");
    // Half the file keeps a readable header but not all the samples it announces, so it counts as
    // a damaged file, whereas plain text under a .wav name is an unknown format.
    const std::string truncated = samples.truncatedCopy(wav, "cut.wav", SampleDirectory::fileSize(wav) / 2);
    const struct
    {
        std::string path;
        FMOD_RESULT result;
    } cases[] = {
        {samples.path() + "/missing.wav", FMOD_ERR_FILE_NOTFOUND},
        {notAudio, FMOD_ERR_FORMAT},
        {truncated, FMOD_ERR_FILE_BAD},
    };
    for (const auto& c : cases) {
        FMOD_SOUND* sound = reinterpret_cast<FMOD_SOUND*>(1);
        EXPECT_EQ(FMOD_System_CreateSound(system.get(), c.path.c_str(), FMOD_CREATESAMPLE, nullptr, &sound), c.result)
            << c.path;
        EXPECT_EQ(sound, nullptr);
    }
    // Null gets its own check because the table holds its paths as std::string, which cannot be
    // null.
    FMOD_SOUND* sound = reinterpret_cast<FMOD_SOUND*>(1);
    EXPECT_EQ(FMOD_System_CreateSound(system.get(), nullptr, FMOD_CREATESAMPLE, nullptr, &sound),
              FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(sound, nullptr);
}

TEST_F(ResultCodeTest, EveryModeBitIsAcceptedAndKept)
{
    OfflineSystem system;
    for (FMOD_MODE mode : {0x414Au, 0x4129u, 0x410Cu, 0x0u}) {
        FMOD_SOUND* sound = nullptr;
        ASSERT_EQ(FMOD_System_CreateSound(system.get(), wav.c_str(), mode, nullptr, &sound), FMOD_OK) << mode;
        FMOD_MODE kept = 0;
        EXPECT_EQ(FMOD_Sound_GetMode(sound, &kept), FMOD_OK);
        // The mode must come back bit for bit, with no defaults filled in, even for 0.
        EXPECT_EQ(kept, mode);
        float frequency = 0;
        EXPECT_EQ(FMOD_Sound_GetDefaults(sound, &frequency, nullptr, nullptr, nullptr), FMOD_OK);
        // 44100 is the file's rate; the offline system itself runs at 48000.
        EXPECT_EQ(frequency, 44100.0f);
    }
}

TEST_F(ResultCodeTest, ChannelValuesAreCheckedAndClamped)
{
    OfflineSystem system;
    FMOD_CHANNEL* channel = system.play(system.load(wav, FMOD_LOOP_NORMAL), true);
    float value = 0;
    EXPECT_EQ(FMOD_Channel_GetFrequency(channel, &value), FMOD_OK);
    EXPECT_EQ(value, 44100.0f); // the sound's own rate, not the output's

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Values that are not finite are refused, not clamped: even infinity does not become the upper
    // limit. The frequency read after the loop shows that the refusals left it alone.
    for (float bad : {nan, inf, -inf}) {
        EXPECT_EQ(FMOD_Channel_SetVolume(channel, bad), FMOD_ERR_INVALID_FLOAT);
        EXPECT_EQ(FMOD_Channel_SetPan(channel, bad), FMOD_ERR_INVALID_FLOAT);
        EXPECT_EQ(FMOD_Channel_SetFrequency(channel, bad), FMOD_ERR_INVALID_FLOAT);
    }
    EXPECT_EQ(FMOD_Channel_GetFrequency(channel, &value), FMOD_OK);
    EXPECT_EQ(value, 44100.0f);

    const struct
    {
        // One input goes to both setters, whose ranges differ: volume is held to 0..1, pan to
        // -1..1. So -0.5 gives volume 0 but keeps its pan, and -7 gives 0 and -1.
        float in, volume, pan;
    } clamps[] = {{2.0f, 1.0f, 1.0f}, {-0.5f, 0.0f, -0.5f}, {0.3f, 0.3f, 0.3f}, {-7.0f, 0.0f, -1.0f}};
    for (const auto& c : clamps) {
        ASSERT_EQ(FMOD_Channel_SetVolume(channel, c.in), FMOD_OK);
        ASSERT_EQ(FMOD_Channel_SetPan(channel, c.in), FMOD_OK);
        EXPECT_EQ(FMOD_Channel_GetVolume(channel, &value), FMOD_OK);
        EXPECT_EQ(value, c.volume) << c.in;
        EXPECT_EQ(FMOD_Channel_GetPan(channel, &value), FMOD_OK);
        EXPECT_EQ(value, c.pan) << c.in;
    }
    // Negative and zero rates are valid: backwards and held.
    for (float rate : {-88200.0f, 0.0f, -0.0f}) {
        EXPECT_EQ(FMOD_Channel_SetFrequency(channel, rate), FMOD_OK);
        EXPECT_EQ(FMOD_Channel_GetFrequency(channel, &value), FMOD_OK);
        // Compared by value, so -0.0 and 0.0 count as equal. -88200 is twice the sound's own rate,
        // backwards, and is not clamped.
        EXPECT_EQ(value, rate);
    }
    // The one value asked for needs somewhere to go, unlike in FMOD_Sound_GetDefaults above, which
    // takes null for those not wanted.
    EXPECT_EQ(FMOD_Channel_GetVolume(channel, nullptr), FMOD_ERR_INVALID_PARAM);
}

} // namespace
