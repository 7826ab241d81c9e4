#include "AudioAnalysis.h"
#include "AudioCapture.h"
#include "JackServer.h"
#include "LogCapture.h"
#include "SoundBank.h"
#include "SoundSystem.h"
#include "SoxSample.h"
#include "System.h"
#include "SystemProbe.h"
#include "fmod_tambrix.h"

#include <gtest/gtest.h>
#include <jack/jack.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

// What a musician on stage relies on, heard at a real JACK server's ports
// with a float capture (a 16-bit file would wrap above full scale): the
// limiter, the fade at the end of a run, and a JACK server that goes away
// and comes back under the running sound system.

namespace {

using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

constexpr unsigned int kBlock = 256;
constexpr FMOD_MODE looping = FMOD_LOOP_NORMAL | FMOD_2D | FMOD_SOFTWARE;
constexpr FMOD_MODE oneShot = FMOD_LOOP_OFF | FMOD_2D | FMOD_SOFTWARE;
const std::string lostLine = "Audio output lost! Pads are silent until it is back; trying to reconnect every second.";
const std::string foundLine = "Audio output found again: reconnected, pads are heard again.";

// A steady level of exactly 0.25: every step of the mix on it is exact, so
// the expected output can be computed to the bit.
constexpr float kLevel = 0.25f;

class StageOutput : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        samples_ = std::make_unique<SampleDirectory>();
        SoxSample s;
        s.rate = 48000;
        s.seconds = 0.5;
        s.synth = "sine 100";
        s.effects = "vol 0.9";
        loud_ = samples_->make("loud.wav", s);
        ASSERT_FALSE(loud_.empty());

        level_ = samples_->path() + "/level.wav";
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* file = sf_open(level_.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr);
        const std::vector<float> frames(48000, kLevel);
        sf_writef_float(file, frames.data(), static_cast<sf_count_t>(frames.size()));
        sf_close(file);
    }
    static void TearDownTestSuite() { samples_.reset(); }

    void SetUp() override
    {
        const auto started = Clock::now();
        do {
            jack_ = std::make_unique<JackServer>(kBlock, 48000);
            if (jack_->running())
                break;
            jack_.reset();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        } while (Clock::now() - started < std::chrono::seconds(20));
        ASSERT_TRUE(jack_) << "no JACK server could be started";
        LogCapture log;
        soundSystemInit(FMOD_OUTPUTTYPE_JACK, kBlock, 4);
        initialised_ = true;
        ASSERT_EQ(log.lines(), Lines{});
    }

    void TearDown() override
    {
        capture_.reset();
        if (initialised_)
            soundSystemClose();
        jack_.reset();
    }

    void listen()
    {
        capture_ = makeJackCapture("tambrix:out_1", "tambrix:out_2");
        ASSERT_NE(capture_, nullptr);
    }

    static void load(int button, const std::string& path, FMOD_MODE mode)
    {
        LogCapture log;
        soundLoad(button, QString::fromStdString(path), mode, "C-5");
        EXPECT_EQ(log.lines(), Lines{}) << path;
    }

    static void press(int button)
    {
        LogCapture log;
        soundPlay(button, false, FMOD_CHANNEL_FREE, 1.0f, 0.0f);
        EXPECT_EQ(log.lines(), Lines{});
    }

    StereoAudio waitForFrames(size_t count) const
    {
        const auto started = Clock::now();
        while (capture_->frames() < count && Clock::now() - started < std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        StereoAudio audio = capture_->take();
        EXPECT_GE(audio.frames(), count) << "the output stalled";
        return audio;
    }

    // Updates the sound system, as the engine's watch does, until a line
    // comes or the time is up; every line written meanwhile is returned.
    static Lines updateUntil(const std::string& line, std::chrono::seconds timeout)
    {
        Lines all;
        const auto started = Clock::now();
        while (Clock::now() - started < timeout) {
            LogCapture log;
            EXPECT_EQ(FMOD_System_Update(fmodSystem), FMOD_OK);
            for (const std::string& l : log.lines())
                all.push_back(l);
            if (!all.empty() && all.back() == line)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return all;
    }

    static std::unique_ptr<SampleDirectory> samples_;
    static std::string loud_, level_;
    std::unique_ptr<JackServer> jack_;
    std::unique_ptr<AudioCapture> capture_;
    bool initialised_ = false;
};

std::unique_ptr<SampleDirectory> StageOutput::samples_;
std::string StageOutput::loud_, StageOutput::level_;

TEST_F(StageOutput, SixteenLoudPadsStayWithinFullScaleAndAQuietMixLeavesBitForBit)
{
    listen();
    for (int button = 1; button <= 16; ++button)
        load(button, loud_, oneShot);
    const size_t before = capture_->frames();
    for (int button = 1; button <= 16; ++button)
        press(button);
    StereoAudio audio = waitForFrames(before + 48000);
    // Sixteen voices of 0.9 at centre pan: about ten times full scale summed.
    EXPECT_LE(peak(audio.left, before, audio.frames()), 1.0);
    EXPECT_LE(peak(audio.right, before, audio.frames()), 1.0);
    EXPECT_GE(peak(audio.left, before, audio.frames()), 0.99);

    // Once the limiter has let go, five steady pads (0.88 of full scale)
    // must come out as the plain float sum of the five voices.
    for (int button = 1; button <= 5; ++button)
        load(20 + button, level_, looping);
    for (int button = 1; button <= 5; ++button)
        press(20 + button);
    const size_t from = capture_->frames() + 3 * kBlock;
    audio = waitForFrames(from + 4800);
    const float voice = kLevel * std::cos((0.0f + 1.0f) * 0.78539816339744831f);
    float sum = 0.0f;
    for (int v = 0; v < 5; ++v)
        sum += voice;
    // A cycle that the server dropped on a loaded machine may come out as
    // silence; every frame that sounds must be the exact sum.
    size_t sounding = 0;
    for (size_t k = from; k < from + 4800; ++k) {
        if (audio.left[k] == 0.0f && audio.right[k] == 0.0f)
            continue;
        ++sounding;
        ASSERT_EQ(audio.left[k], sum) << "frame " << k;
        ASSERT_EQ(audio.right[k], sum) << "frame " << k;
    }
    EXPECT_GT(sounding, 4800u * 9 / 10);
}

TEST_F(StageOutput, TheEndOfARunFadesOutInsteadOfCutting)
{
    listen();
    load(1, level_, looping);
    press(1);
    const size_t onset = capture_->frames() + 4 * kBlock;
    waitForFrames(onset + 4800);
    const size_t closedAt = capture_->frames();
    soundSystemClose();
    initialised_ = false;
    StereoAudio audio = waitForFrames(closedAt + 8 * kBlock);

    const size_t last = lastAbove(audio.left, audio.right, closedAt > 8 * kBlock ? closedAt - 8 * kBlock : 0, 0.0f);
    ASSERT_NE(last, noFrame);
    ASSERT_GE(last, 64u);
    const float steady = kLevel * std::cos(0.78539816339744831f);
    // Full level before the fade, then a falling ramp over 64 frames to
    // nothing: a cut would end at full level.
    EXPECT_NEAR(audio.left[last - 64], steady, 1e-6);
    EXPECT_LT(audio.left[last], steady / 32.0f);
    for (size_t k = last - 63; k <= last; ++k)
        EXPECT_LE(audio.left[k], audio.left[k - 1]) << "frame " << k;
    for (size_t k = last + 1; k < audio.frames(); ++k)
        ASSERT_EQ(audio.left[k], 0.0f) << "frame " << k;
}

TEST_F(StageOutput, ClosingRightAfterTheJackServerDiedDoesNotHang)
{
    // Before the loss is even noticed, nothing renders the fade: the close
    // must give up waiting for it within its bound.
    load(1, level_, looping);
    press(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    jack_->kill();
    const auto started = Clock::now();
    soundSystemClose();
    initialised_ = false;
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(800));
}

bool connectedTo(jack_client_t* client, const char* port, const char* other)
{
    jack_port_t* p = jack_port_by_name(client, port);
    return p && jack_port_connected_to(p, other);
}

TEST_F(StageOutput, AJackServerThatGoesAwayIsReportedAndFoundAgain)
{
    load(1, level_, oneShot);
    jack_->kill();
    const Lines lost = updateUntil(lostLine, std::chrono::seconds(5));
    EXPECT_EQ(lost, Lines{lostLine});

    // Presses go on, silently and without a word; nothing piles up for the
    // audio thread.
    for (int round = 0; round < 20000; ++round) {
        LogCapture log;
        soundPlay(1, false, FMOD_CHANNEL_FREE, 1.0f, 0.0f);
        soundStop(1);
        ASSERT_EQ(log.lines(), Lines{}) << "press " << round;
    }
    EXPECT_LT(fmodex::waitingCommands(fmodSystem), 1000u);

    ASSERT_TRUE(jack_->restart());
    const Lines found = updateUntil(foundLine, std::chrono::seconds(10));
    EXPECT_EQ(found, Lines{foundLine});

    // Connected to the playback ports again, as at the first start.
    jack_status_t status;
    jack_client_t* probe = jack_client_open("stage-probe", JackNoStartServer, &status);
    ASSERT_NE(probe, nullptr);
    EXPECT_TRUE(connectedTo(probe, "tambrix:out_1", "system:playback_1"));
    EXPECT_TRUE(connectedTo(probe, "tambrix:out_2", "system:playback_2"));
    jack_client_close(probe);

    listen();
    const size_t before = capture_->frames();
    press(1);
    const StereoAudio audio = waitForFrames(before + 24000);
    EXPECT_GT(peak(audio.left, before, audio.frames()), 0.15) << "nothing heard after the return";
}

} // namespace
