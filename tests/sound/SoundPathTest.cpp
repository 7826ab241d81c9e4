/*
 * Runs every SoundPath test once per Route on a newly opened sound system and judges it by
 * captured samples, the log and the channel state. A test loads a sample onto a button, presses
 * it, then finds the sound with onsetAfter and endAfter or takes a stretch with waitForFrames.
 * Positions are frame counts from the start of the capture, so a count read before a call bounds
 * where its effect can first appear. onsetAfter also stores latency_, which settle and endAfter
 * add to their margins, so it has to run before those margins mean anything. The last test instead
 * opens outputs that cannot work and checks the logged error.
 */
#include "AudioAnalysis.h"
#include "AudioCapture.h"
#include "JackServer.h"
#include "LogCapture.h"
#include "SoundBank.h"
#include "SoundSystem.h"
#include "SoxSample.h"
#include "fmod_tambrix.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <unistd.h>
#include <utility>

// The whole sound path heard from outside: samples made with sox, loaded and
// played through the engine on the real sound system, and captured where the
// sound leaves it, from SDL's disk driver or from a JACK server.

namespace {

using Lines = std::vector<std::string>;

enum class Route { SdlDisk, Jack };

constexpr unsigned int blockFrames = 1024;
constexpr int blockCount = 4;
// Frames above 1% of full scale count as sound; onsetAfter and endAfter treat anything quieter as
// silence.
constexpr float loud = 0.01f;
constexpr FMOD_MODE looping = FMOD_LOOP_NORMAL | FMOD_2D | FMOD_SOFTWARE;
constexpr FMOD_MODE bidi = FMOD_LOOP_BIDI | FMOD_2D | FMOD_SOFTWARE;
constexpr FMOD_MODE oneShot = FMOD_LOOP_OFF | FMOD_2D | FMOD_SOFTWARE;

// A handle that FMOD rejects counts as not playing, so a channel that has ended and one whose
// handle has expired both give false.
bool isPlaying(FMOD_CHANNEL* channel)
{
    FMOD_BOOL playing = 0;
    return FMOD_Channel_IsPlaying(channel, &playing) == FMOD_OK && playing;
}

int channelsPlaying()
{
    // Starts at -1 so that a failed query cannot pass for zero channels.
    int count = -1;
    EXPECT_EQ(FMOD_System_GetChannelsPlaying(fmodSystem, &count), FMOD_OK);
    return count;
}

// One limit of 20 seconds for the polling loops here, on the steady clock so that a change of the
// wall clock cannot stretch or cut it.
bool pastDeadline(std::chrono::steady_clock::time_point started)
{
    return std::chrono::steady_clock::now() - started > std::chrono::seconds(20);
}

class SoundPath : public testing::TestWithParam<Route>
{
protected:
    // The samples are made once and shared by all tests of the suite through the static samples_;
    // tests only read them.
    static void SetUpTestSuite()
    {
        samples_ = std::make_unique<SampleDirectory>();
        const struct
        {
            const char* name;
            SoxSample sample;
        } samples[] = {
            // 1000 whole periods: a seamless loop.
            {"sine.wav", {"sine 1000", 1.0}},
            {"short.wav", {"sine 1000", 0.2}},
            // One rising ramp from -0.8 to 0.8.
            {"ramp.wav", {"sawtooth 2", 0.5, 44100, 1, 16, "signed-integer", "vol 0.8"}},
            {"shortramp.wav", {"sawtooth 10", 0.1, 44100, 1, 16, "signed-integer", "vol 0.8"}},
            // A steady level of 0.25, so that voices sounding together add up.
            {"level.wav", {"sine 0", 1.0, 44100, 1, 16, "signed-integer", "dcshift 0.25"}},
        };
        for (const auto& s : samples)
            ASSERT_FALSE(samples_->make(s.name, s.sample).empty()) << s.name;
    }

    static void TearDownTestSuite() { samples_.reset(); }

    static QString sample(const char* name) { return QString::fromStdString(samples_->path() + "/" + name); }

    void SetUp() override
    {
        // Both branches keep what init logged, and it is checked after they join: a single line
        // from a successful start would already fail the test.
        Lines initLines;
        if (GetParam() == Route::Jack) {
            jack_ = startJackServer();
            ASSERT_TRUE(jack_) << "no JACK server could be started";
            initLines = init(FMOD_OUTPUTTYPE_JACK);
            // The capture names the engine's own output ports, so it can only be made after init
            // has opened the JACK client.
            capture_ = makeJackCapture("tambrix:out_1", "tambrix:out_2");
            devicePeriod_ = static_cast<size_t>(jack_->periodFrames());
        } else {
            // The name of a parameterised test contains a slash, as in
            // VolumeScalesTheLevel/SdlDisk, which would be read as a directory. The replacement
            // gives VolumeScalesTheLevel_SdlDisk.raw, a separate file for each test.
            const QString name =
                QString(testing::UnitTest::GetInstance()->current_test_info()->name()).replace('/', '_');
            const std::string file = samples_->path() + "/" + name.toStdString() + ".raw";
            // SDL picks its driver and the file from the environment when audio is opened, so both
            // must be set before init.
            setenv("SDL_AUDIODRIVER", "disk", 1);
            setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
            initLines = init(FMOD_OUTPUTTYPE_AUTODETECT);
            capture_ = makeDiskCapture(file);
            // 1024 * 4 = 4096 frames, the whole buffer asked for at init; on the JACK route the
            // server's period is used instead.
            devicePeriod_ = blockFrames * blockCount;
        }
        ASSERT_EQ(initLines, Lines{});
        ASSERT_NE(capture_, nullptr);
        int channels = 0;
        // The rate is asked from the engine because it can differ between the two outputs; every
        // conversion from seconds to frames depends on it.
        ASSERT_EQ(FMOD_System_GetSoftwareFormat(fmodSystem, &rate_, &channels), FMOD_OK);
        ASSERT_GT(rate_, 0);
    }

    Lines init(FMOD_OUTPUTTYPE output)
    {
        LogCapture log;
        soundSystemInit(output, blockFrames, blockCount);
        // Set whatever init logged, so that TearDown also closes a system whose start went wrong.
        initialised_ = true;
        return log.lines();
    }

    // jackd refuses to start while too many servers run on the machine (other
    // test processes may hold some for a moment), so this keeps trying.
    static std::unique_ptr<JackServer> startJackServer()
    {
        const auto started = std::chrono::steady_clock::now();
        do {
            // Each server lives for one round of the loop: a failed one is destroyed at the end of
            // the round, before the next is tried. The body runs at least once, and null comes
            // back only when the deadline has passed.
            auto server = std::make_unique<JackServer>(256, 48000);
            if (server->running())
                return server;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        } while (!pastDeadline(started));
        return nullptr;
    }

    void TearDown() override
    {
        // googletest calls TearDown even when an ASSERT ended SetUp early, hence the flag. The
        // sound system closes first, while the server it is connected to still runs; the variables
        // are unset because they belong to the process and would reach the next test.
        if (initialised_)
            soundSystemClose();
        capture_.reset();
        jack_.reset();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }

    // Rounds down: 0.25 seconds at 48000 Hz is 12000 frames.
    size_t frames(double seconds) const { return static_cast<size_t>(seconds * rate_); }

    // The default note plays a sample at its recorded pitch: the 1000 Hz sine comes back as 1000
    // Hz at C-5. Any line logged while loading is a failure.
    void load(int button, const char* file, FMOD_MODE mode, const char* note = "C-5")
    {
        LogCapture log;
        soundLoad(button, sample(file), mode, note);
        ASSERT_EQ(log.lines(), Lines{}) << file;
    }

    // Starts the button and returns how much had been heard before.
    size_t start(int button, bool backwards = false, FMOD_CHANNELINDEX index = FMOD_CHANNEL_FREE)
    {
        // Read before the press, so the onset cannot lie ahead of the position returned.
        const size_t before = capture_->frames();
        LogCapture log;
        soundPlay(button, backwards, index, 1.0f, 0.0f);
        EXPECT_EQ(log.lines(), Lines{});
        return before;
    }

    // Returns everything captured since the beginning, not just the last `count` frames, so that
    // positions from earlier calls still index it. After the deadline the audio may be shorter
    // than asked for, and the test is marked as failed.
    StereoAudio waitForFrames(size_t count) const
    {
        const auto started = std::chrono::steady_clock::now();
        while (capture_->frames() < count && !pastDeadline(started))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        StereoAudio audio = capture_->take();
        EXPECT_GE(audio.frames(), count) << "the output stalled";
        return audio;
    }

    // The first loud frame at or after `from`; also notes how long sound takes
    // from a call to the capture.
    size_t onsetAfter(size_t from)
    {
        const auto started = std::chrono::steady_clock::now();
        while (!pastDeadline(started)) {
            // Each round takes the whole capture again and searches from the same position, so an
            // onset that falls between two polls is not missed.
            const StereoAudio audio = capture_->take();
            const size_t onset = firstAbove(audio.left, audio.right, from, loud);
            if (onset != noFrame) {
                latency_ = onset - from;
                return onset;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "nothing was heard";
        // A valid position even on failure, so that callers can go on computing with it.
        return from;
    }

    // The last loud frame at or after `from`, once a quarter of a second of
    // silence has followed it; noFrame when nothing at all sounded.
    size_t endAfter(size_t from) const
    {
        const auto started = std::chrono::steady_clock::now();
        const size_t quiet = frames(0.25);
        while (!pastDeadline(started)) {
            const StereoAudio audio = capture_->take();
            const size_t last = lastAbove(audio.left, audio.right, from, loud);
            const size_t lastOrFrom = last == noFrame ? from : last;
            // latency_ is added because a sound already asked for may not have reached the capture
            // yet. With 48000 Hz, a last loud frame at 50000 and a latency of 3000, the end is
            // accepted once more than 50000 + 12000 + 3000 = 65000 frames are there.
            if (audio.frames() > lastOrFrom + quiet + latency_)
                return last;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "the sound did not end";
        return noFrame;
    }

    // Leaves the output silent, so that the next onsetAfter cannot mistake the tail of this sound
    // for a new one.
    void stopAndWaitForSilence(int button)
    {
        const size_t before = capture_->frames();
        LogCapture log;
        soundStop(button);
        EXPECT_EQ(log.lines(), Lines{});
        endAfter(before);
    }

    // From a call to where its effect is surely in the capture.
    size_t settle() const { return latency_ + devicePeriod_ + blockFrames; }

    // Runs `attempt` again, three times in all at most, while the output had
    // glitches during it: a cycle that the dummy JACK server ran late or the
    // capture missed makes what was heard shorter than what was played, and
    // so would a duration or a frequency measured from it. The last attempt
    // counts whatever happened.
    template<class Attempt> auto measured(Attempt attempt) -> decltype(attempt())
    {
        for (int tries = 1;; ++tries) {
            // Only glitches that appear during the attempt matter, so the count is compared with
            // its value just before. The attempt must hold both the press and the wait for
            // silence, since it may be run again from the start.
            const size_t glitches = capture_->glitches();
            auto result = attempt();
            if (capture_->glitches() == glitches || tries == 3)
                return result;
            std::printf("the output had glitches during the measurement: measuring again\n");
        }
    }

    static std::unique_ptr<SampleDirectory> samples_;
    std::unique_ptr<JackServer> jack_;
    std::unique_ptr<AudioCapture> capture_;
    int rate_ = 0;
    size_t devicePeriod_ = 0;
    // Frames between the position last given to onsetAfter and the onset it found; 0 before the
    // first one.
    size_t latency_ = 0;
    bool initialised_ = false;
};

std::unique_ptr<SampleDirectory> SoundPath::samples_;

TEST_P(SoundPath, ANoteSetsThePitch)
{
    // Each octave doubles or halves the 1000 Hz of the sample. A-4 lies three semitones below C-5:
    // 1000 * 2^(-3/12) = 840.896.
    const struct
    {
        const char* note;
        double hertz;
    } cases[] = {{"C-5", 1000.0}, {"C-6", 2000.0}, {"A-4", 840.896}, {"C-4", 500.0}};
    int button = 1;
    for (const auto& c : cases) {
        load(button, "sine.wav", looping, c.note);
        const auto [onset, audio] = measured([&] {
            const size_t onset = onsetAfter(start(button));
            StereoAudio audio = waitForFrames(onset + frames(0.6));
            stopAndWaitForSilence(button);
            return std::make_pair(onset, std::move(audio));
        });
        // The window skips the first 50 ms and is half a second long, so one miscounted period
        // shifts the result by about 2 Hz, which is the tolerance.
        EXPECT_NEAR(zeroCrossingFrequency(audio.left, onset + frames(0.05), onset + frames(0.55), rate_), c.hertz, 2.0)
            << c.note;
        EXPECT_NEAR(zeroCrossingFrequency(audio.right, onset + frames(0.05), onset + frames(0.55), rate_), c.hertz, 2.0)
            << c.note;
        ++button;
    }
}

TEST_P(SoundPath, BackwardsPlaysTheSampleInReverse)
{
    load(1, "ramp.wav", oneShot);
    for (const bool backwards : {false, true}) {
        const auto [onset, end] = measured([&] {
            const size_t onset = onsetAfter(start(1, backwards));
            return std::make_pair(onset, endAfter(onset));
        });
        ASSERT_NE(end, noFrame);
        const StereoAudio audio = capture_->take();
        EXPECT_NEAR(double(end - onset) / rate_, 0.5, 0.02) << "backwards " << backwards;
        // A tenth is cut off at both ends to keep the edges of the sound out of the slope: of
        // 24000 frames at 48000 Hz, the middle 19200 are used.
        const size_t tenth = (end - onset) / 10;
        const double rising = slope(audio.left, onset + tenth, end - tenth);
        if (backwards) {
            EXPECT_LT(rising, 0.0);
            // Reversed, the ramp starts at its top, near 0.8, so the first frames are positive;
            // forwards it starts near -0.8. This catches a sample that has the right slope but
            // starts in the wrong place.
            EXPECT_GT(audio.left[onset + 1], 0.0f);
        } else {
            EXPECT_GT(rising, 0.0);
            EXPECT_LT(audio.left[onset + 1], 0.0f);
        }
    }
}

TEST_P(SoundPath, PanningToOneSideSilencesTheOther)
{
    load(1, "sine.wav", looping);
    for (const float pan : {-1.0f, 1.0f}) {
        const size_t from = start(1);
        LogCapture log;
        // The pan is changed after the press, so the first frames may still be centred. The levels
        // are therefore measured only from settle() after the onset.
        soundSetPan(1, pan);
        EXPECT_EQ(log.lines(), Lines{});
        const size_t onset = onsetAfter(from);
        const StereoAudio audio = waitForFrames(onset + settle() + frames(0.4));
        const std::vector<float>& heard = pan < 0 ? audio.left : audio.right;
        const std::vector<float>& silent = pan < 0 ? audio.right : audio.left;
        const size_t begin = onset + settle();
        EXPECT_GT(rms(heard, begin, begin + frames(0.3)), 0.1) << "pan " << pan;
        EXPECT_LT(peak(silent, begin, begin + frames(0.3)), 1e-4) << "pan " << pan;
        stopAndWaitForSilence(1);
    }
}

// The mixer runs on its own between the calls of a press: if the channel
// were heard before its volume and pan were set, the first frames would come
// centred and at full level.
TEST_P(SoundPath, APressIsHeardAtItsVolumeAndPanFromTheFirstFrame)
{
    load(1, "level.wav", looping);
    const struct
    {
        float volume;
        float pan;
    } cases[] = {{0.5f, -1.0f}, {0.25f, 1.0f}};
    double firstLevel = 0.0;
    for (const auto& c : cases) {
        // Read before the press, because the side that should be silent is checked from here on
        // and not just from the onset.
        const size_t from = capture_->frames();
        {
            LogCapture log;
            soundPlay(1, false, FMOD_CHANNEL_FREE, c.volume, c.pan);
            EXPECT_EQ(log.lines(), Lines{});
        }
        const size_t onset = onsetAfter(from);
        const StereoAudio audio = waitForFrames(onset + settle() + frames(0.2));
        const std::vector<float>& heard = c.pan < 0 ? audio.left : audio.right;
        const std::vector<float>& silent = c.pan < 0 ? audio.right : audio.left;
        const size_t later = onset + settle();
        EXPECT_LT(peak(silent, from, later + frames(0.2)), 1e-4) << "pan " << c.pan;
        // The steady sample is at one level from its first frame on.
        const double first = rms(heard, onset, onset + 64);
        // A volume applied late would make the first 64 frames differ from the level measured
        // after settling.
        EXPECT_NEAR(first, rms(heard, later, later + frames(0.2)), first * 0.01) << "volume " << c.volume;
        // The first case stores the level per unit of volume. The second plays at half that volume
        // on the other side, so dividing by its own volume must give the same figure within 1%.
        if (firstLevel == 0.0)
            firstLevel = first / c.volume;
        else
            EXPECT_NEAR(first / c.volume, firstLevel, firstLevel * 0.01);
        stopAndWaitForSilence(1);
    }
}

TEST_P(SoundPath, VolumeScalesTheLevel)
{
    load(1, "sine.wav", looping);
    double fullLevel = 0.0;
    // Full volume has to come first: it sets fullLevel, by which the other two are divided.
    for (const float volume : {1.0f, 0.5f, 0.25f}) {
        const size_t from = start(1);
        LogCapture log;
        soundSetVolume(1, volume);
        EXPECT_EQ(log.lines(), Lines{});
        // The volume is set only after the press, so measuring starts once the change must have
        // reached the capture.
        const size_t begin = onsetAfter(from) + settle();
        const StereoAudio audio = waitForFrames(begin + frames(0.3));
        const double level = rms(audio.left, begin, begin + frames(0.3));
        EXPECT_NEAR(rms(audio.right, begin, begin + frames(0.3)), level, level * 0.01);
        if (volume == 1.0f)
            fullLevel = level;
        else
            EXPECT_NEAR(level / fullLevel, volume, 0.01);
        stopAndWaitForSilence(1);
    }
}

TEST_P(SoundPath, LoopsRepeatOrMirrorTheSample)
{
    const struct
    {
        FMOD_MODE mode;
        // The expected direction of each pass: 1 for a rising ramp, -1 for a falling one. A normal
        // loop rises every time, a bidirectional one turns round at each end.
        std::vector<int> directions;
    } cases[] = {{looping, {1, 1, 1, 1, 1}}, {bidi, {1, -1, 1, -1, 1}}};
    int button = 1;
    for (const auto& c : cases) {
        load(button, "shortramp.wav", c.mode);
        const size_t period = frames(0.1);
        const auto [onset, audio] = measured([&] {
            const size_t onset = onsetAfter(start(button));
            // One pass more than is checked, to leave room after the last window.
            StereoAudio audio = waitForFrames(onset + period * (c.directions.size() + 1));
            stopAndWaitForSilence(button);
            return std::make_pair(onset, std::move(audio));
        });
        for (size_t k = 0; k < c.directions.size(); ++k) {
            // A fifth of each pass is cut off at both ends, away from the jump or the turn. With a
            // period of 4800 frames, pass 1 is measured from onset + 5760 to onset + 8640.
            // Multiplying by the expected direction makes a correct slope positive either way.
            const double s = slope(audio.left, onset + k * period + period / 5, onset + (k + 1) * period - period / 5);
            EXPECT_GT(s * c.directions[k], 0.0) << "mode " << c.mode << ", pass " << k;
        }
        ++button;
    }
}

TEST_P(SoundPath, AOneShotEndsAndFreesItsChannel)
{
    load(1, "short.wav", oneShot);
    const auto [onset, end] = measured([&] {
        const size_t onset = onsetAfter(start(1));
        return std::make_pair(onset, endAfter(onset));
    });
    ASSERT_NE(end, noFrame);
    EXPECT_NEAR(double(end - onset) / rate_, 0.2, 0.01);
    const auto started = std::chrono::steady_clock::now();
    // Polled rather than checked once, as the channel's state and the captured sound need not
    // change at the same moment.
    while (isPlaying(buttonChannels[1]) && !pastDeadline(started))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(isPlaying(buttonChannels[1]));
    EXPECT_EQ(channelsPlaying(), 0);
    LogCapture log;
    soundStop(1);
    // The button still holds the handle of the channel that has ended, so stopping it again is
    // refused and logged. The message is compared whole, trailing space included.
    EXPECT_EQ(log.lines(), Lines{"FMOD error (36) at line 95: An invalid object handle was used. "});
}

TEST_P(SoundPath, StopSilencesTheChannelWithinABlock)
{
    load(1, "sine.wav", looping);
    const size_t onset = onsetAfter(start(1));
    waitForFrames(onset + frames(0.3));
    const size_t stoppedAt = capture_->frames();
    {
        LogCapture log;
        soundStop(1);
        EXPECT_EQ(log.lines(), Lines{});
    }
    // Output runs behind the calls, so some sound must still arrive after stoppedAt. Having found
    // it here also guarantees that the search below finds a frame, since its threshold is lower.
    ASSERT_NE(endAfter(stoppedAt), noFrame);
    const StereoAudio audio = capture_->take();
    // What was on its way out when the stop came is still heard, and the
    // channel may fade out over part of the next block; after that, nothing.
    const size_t lastSound = lastAbove(audio.left, audio.right, stoppedAt, 0.0f);
    EXPECT_LE(lastSound, stoppedAt + settle()) << "latency " << latency_;
    EXPECT_FALSE(isPlaying(buttonChannels[1]));
}

TEST_P(SoundPath, ChannelModeDecidesWhetherTwoStartsSoundTogether)
{
    // With FMOD_CHANNEL_FREE the second press takes another channel: the level doubles, and
    // stopping the button silences only the newer voice. With FMOD_CHANNEL_REUSE the second press
    // replaces the first, so the level stays the same and the stop leaves nothing.
    const struct
    {
        FMOD_CHANNELINDEX index;
        double afterSecondStart; // level relative to one start alone
        double afterStop;
    } cases[] = {{FMOD_CHANNEL_FREE, 2.0, 1.0}, {FMOD_CHANNEL_REUSE, 1.0, 0.0}};
    int button = 1;
    for (const auto& c : cases) {
        load(button, "level.wav", looping);
        const size_t onset = onsetAfter(start(button, false, c.index));
        // Kept because the second press stores its own channel for the button, after which the
        // first cannot be stopped through it.
        FMOD_CHANNEL* const first = buttonChannels[button];
        StereoAudio audio = waitForFrames(onset + settle() + frames(0.2));
        const double one = mean(audio.left, onset + settle(), onset + settle() + frames(0.2));
        // Guards the divisions below, where this level is the reference.
        ASSERT_GT(one, 0.05);

        const size_t again = start(button, false, c.index) + settle();
        audio = waitForFrames(again + frames(0.2));
        EXPECT_NEAR(mean(audio.left, again, again + frames(0.2)) / one, c.afterSecondStart, 0.02) << c.index;

        const size_t stopped = capture_->frames() + settle();
        {
            LogCapture log;
            soundStop(button);
            EXPECT_EQ(log.lines(), Lines{});
        }
        audio = waitForFrames(stopped + frames(0.2));
        EXPECT_NEAR(mean(audio.left, stopped, stopped + frames(0.2)) / one, c.afterStop, 0.02) << c.index;
        // What the button can no longer reach is stopped here directly.
        FMOD_Channel_Stop(first);
        // Waits for silence, or a leftover voice would be added to the next case's reference
        // level.
        endAfter(capture_->frames());
        ++button;
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, SoundPath, testing::Values(Route::SdlDisk, Route::Jack),
                         [](const testing::TestParamInfo<Route>& info) {
                             // This name follows the slash in the full test name, and so also ends
                             // up in the disk driver's file name.
                             return info.param == Route::Jack ? std::string("Jack") : std::string("SdlDisk");
                         });

TEST(SoundOutput, AnOutputThatCannotOpenIsReportedAtInit)
{
    const struct
    {
        FMOD_OUTPUTTYPE output;
        const char* variable;
        // The process id makes the server name one that no running server should have.
        std::string value;
    } cases[] = {
        {FMOD_OUTPUTTYPE_JACK, "JACK_DEFAULT_SERVER", "tambrix-no-server-" + std::to_string(getpid())},
        {FMOD_OUTPUTTYPE_AUTODETECT, "SDL_AUDIODRIVER", "no-such-driver"},
    };
    // Keeps the JACK library from starting a server by itself, which could let the open succeed.
    setenv("JACK_NO_START_SERVER", "1", 1);
    for (const auto& c : cases) {
        setenv(c.variable, c.value.c_str(), 1);
        {
            LogCapture log;
            soundSystemInit(c.output, blockFrames, blockCount);
            EXPECT_EQ(log.lines(), Lines{"FMOD error (60) at line 50: Error initializing output device. "})
                << c.variable;
        }
        // Closed even though init failed, so that the next case starts from a closed system; the
        // variable is cleared so that each case fails for its own reason.
        soundSystemClose();
        unsetenv(c.variable);
    }
}

} // namespace
