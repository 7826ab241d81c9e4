#include "Mixer.h"
#include "OfflineSystem.h"
#include "SoxSample.h"
#include "fmod_tambrix.h"
#include "io/Decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// Starts on a beat of a beat clock that the mixer reads at every block,
// rendered offline against a clock of the test's own making.
namespace {

constexpr int kBlock = 256;
constexpr int kRampFrames = 480;

// Beats that run at `framesPerBeat` up to frame `changeAt` and at
// `laterFramesPerBeat` from it, where they also jump by `jump` beats.
struct Beats
{
    double framesPerBeat = 1000.0;
    std::uint64_t changeAt = std::numeric_limits<std::uint64_t>::max();
    double laterFramesPerBeat = 1000.0;
    double jump = 0.0;
    bool fails = false;
};

struct TestClock : Beats
{
    TestClock() = default;
    explicit TestClock(const Beats& beats)
        : Beats(beats)
    { }
    int calls = 0;
    std::vector<unsigned int> ahead;
    std::vector<unsigned long long> clocks;

    double beatAt(double frame) const
    {
        if (frame < double(changeAt))
            return frame / framesPerBeat;
        return double(changeAt) / framesPerBeat + jump + (frame - double(changeAt)) / laterFramesPerBeat;
    }

    static FMOD_RESULT read(void* self, const FMOD_TAMBRIX_BEATBLOCK* block, double* beat, double* endBeat)
    {
        auto& clock = *static_cast<TestClock*>(self);
        ++clock.calls;
        if (clock.ahead.size() < 16) {
            clock.ahead.push_back(block->ahead);
            clock.clocks.push_back(block->dspclock);
        }
        if (clock.fails)
            return FMOD_ERR_INTERNAL;
        const double first = double(block->dspclock) + block->latency;
        *beat = clock.beatAt(first);
        *endBeat = clock.beatAt(first + block->frames);
        return FMOD_OK;
    }
};

class BeatClockTest : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        samples = new SampleDirectory;
        SoxSample s;
        s.rate = 48000;
        s.seconds = 0.01;
        s.synth = "sawtooth 100";
        ramp = samples->make("ramp.wav", s);
        fmodex::DecodedAudio audio;
        ASSERT_EQ(fmodex::decodeFile(ramp.c_str(), audio), fmodex::DecodeStatus::Ok);
        ASSERT_EQ(audio.frames.size(), std::size_t(kRampFrames));
        ASSERT_NE(audio.frames[0], 0.0f) << "the first frame must be heard";
    }
    static void TearDownTestSuite() { delete samples; }

    static SampleDirectory* samples;
    static std::string ramp;
};

SampleDirectory* BeatClockTest::samples = nullptr;
std::string BeatClockTest::ramp;

// The first frame that sounds, or -1.
int onset(const std::vector<float>& stereo)
{
    for (std::size_t k = 0; k < stereo.size(); k += 2)
        if (stereo[k] != 0.0f || stereo[k + 1] != 0.0f)
            return int(k / 2);
    return -1;
}

// A looped ramp set to start on frame `startAt` of the DSP clock and on
// `beat` (grid `grid`, 0 for none), as a quantised press sets it.
FMOD_CHANNEL* playOnBeat(OfflineSystem& system, std::uint64_t startAt, double beat, double grid)
{
    FMOD_CHANNEL* channel = system.play(system.load(BeatClockTest::ramp, FMOD_LOOP_NORMAL), true);
    EXPECT_EQ(FMOD_Channel_SetDelay(channel, FMOD_DELAYTYPE_DSPCLOCK_START, unsigned(startAt >> 32), unsigned(startAt)),
              FMOD_OK);
    EXPECT_EQ(FMOD_Channel_SetStartBeat(channel, beat, grid), FMOD_OK);
    EXPECT_EQ(FMOD_Channel_SetPaused(channel, 0), FMOD_OK);
    return channel;
}

TEST_F(BeatClockTest, StartsWhereTheBeatIsReadAtItsBlock)
{
    // The DSP-clock start is where beat 3 was due at the press (frame 3000
    // at 1000 frames a beat); what the clock then says decides.
    const struct
    {
        const char* name;
        Beats beats;
        bool registered;
        double beat, grid;
        int heardAt;
        int blocksBefore = 0; // mixed before the press
    } cases[] = {
        {"steady tempo, off the block grid", {}, true, 3.0, 1.0, 3000},
        {"a beat between two frames goes to the nearer", {1000.4}, true, 3.0, 1.0, 3001},
        {"faster from frame 1000: beat 3 comes at 2000", {1000.0, 1000, 500.0}, true, 3.0, 1.0, 2000},
        {"slower from frame 1000: beat 3 comes at 5000", {1000.0, 1000, 2000.0}, true, 3.0, 4.0, 5000},
        // 10 beats back at frame 1000 (beat -9 there): the next grid line
        // after that, beat -8, comes a beat later.
        {"beats jump back: the next grid line", {1000.0, 1000, 1000.0, -10.0}, true, 3.0, 1.0, 2000},
        // Beat 0.5 was at frame 500: the press comes at 1024, too late.
        {"a beat already passed: at once", {}, true, 0.5, 1.0, 0, 4},
        {"a clock that cannot tell: the frame set", {1000.0, 0, 500.0, 0.0, true}, true, 3.0, 1.0, 3000},
        {"no clock: the frame set", {1000.0, 0, 500.0}, false, 3.0, 1.0, 3000},
        {"grid 0: the start on the beat taken back", {1000.0, 0, 500.0}, true, 3.0, 0.0, 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OfflineSystem system(kBlock);
        TestClock clock(c.beats);
        if (c.registered) {
            ASSERT_EQ(FMOD_System_SetBeatClock(system.get(), &TestClock::read, &clock), FMOD_OK);
        }
        if (c.blocksBefore > 0)
            system.render(c.blocksBefore * kBlock);
        playOnBeat(system, 3000, c.beat, c.grid);
        const std::vector<float> out = system.render(24 * kBlock);
        EXPECT_EQ(onset(out), c.heardAt);
        if (c.registered) {
            EXPECT_EQ(clock.calls, 24 + c.blocksBefore) << "asked once a block";
        }
    }
}

TEST_F(BeatClockTest, ARemovedClockIsNoLongerCalled)
{
    OfflineSystem system(kBlock);
    TestClock clock;
    ASSERT_EQ(FMOD_System_SetBeatClock(system.get(), &TestClock::read, &clock), FMOD_OK);
    system.render(2 * kBlock);
    ASSERT_EQ(FMOD_System_SetBeatClock(system.get(), nullptr, nullptr), FMOD_OK);
    system.render(2 * kBlock);
    EXPECT_EQ(clock.calls, 2);
    // Waiting for a beat with no clock is waiting for the frame set.
    playOnBeat(system, 4 * kBlock + 100, 1e9, 1.0);
    EXPECT_EQ(onset(system.render(2 * kBlock)), 100);
}

TEST_F(BeatClockTest, RefusesBeatsThatAreNoNumbers)
{
    OfflineSystem system(kBlock);
    FMOD_CHANNEL* channel = system.play(system.load(ramp), true);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& [beat, grid] : {std::pair{nan, 1.0}, {inf, 1.0}, {1.0, nan}, {1.0, -1.0}, {1.0, inf}})
        EXPECT_EQ(FMOD_Channel_SetStartBeat(channel, beat, grid), FMOD_ERR_INVALID_PARAM) << beat << " " << grid;
    EXPECT_EQ(FMOD_Channel_SetStartBeat(nullptr, 1.0, 1.0), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(FMOD_System_SetBeatClock(nullptr, nullptr, nullptr), FMOD_ERR_INVALID_HANDLE);
    unsigned int latency = 7;
    EXPECT_EQ(FMOD_System_GetOutputLatency(system.get(), &latency), FMOD_OK);
    EXPECT_EQ(latency, 0u) << "offline, nothing is heard later than mixed";
    EXPECT_EQ(FMOD_System_GetOutputLatency(system.get(), nullptr), FMOD_ERR_INVALID_PARAM);
}

// An output that asks for several blocks at once hears the later ones
// later: the clock is told how far into the request each block lies.
TEST(BeatClockBlocks, EachBlockSaysHowFarIntoTheRequestItLies)
{
    constexpr int kSmall = 64;
    fmodex::Mixer mixer(4, kSmall, 48000);
    TestClock clock;
    fmodex::MixerCommand set;
    set.type = fmodex::MixerCommand::SetBeatClock;
    set.startId = 1;
    set.beatClock = &TestClock::read;
    set.beatClockUser = &clock;
    ASSERT_TRUE(mixer.commands().push(set));
    mixer.setOutputLatency(300);

    std::vector<float> out(2 * 3 * kSmall), left(3 * kSmall), right(3 * kSmall);
    mixer.render(out.data(), 3 * kSmall);
    // A request off the block grid: the block mixed in it lies 32 frames in.
    mixer.render(out.data(), kSmall / 2);
    mixer.render(out.data(), kSmall);
    mixer.renderPlanar(left.data(), right.data(), 2 * kSmall);
    EXPECT_EQ(mixer.beatClockSeen(), 1u);
    EXPECT_EQ(clock.ahead,
              (std::vector<unsigned int>{0, kSmall, 2 * kSmall, 0, kSmall / 2, kSmall / 2, 3 * kSmall / 2}));
    EXPECT_EQ(clock.clocks, (std::vector<unsigned long long>{0, 64, 128, 192, 256, 320, 384}));
}

} // namespace
