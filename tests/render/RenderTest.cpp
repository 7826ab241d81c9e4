// tambrix-render, run as a program; what it wrote is read back sample by sample.

#include "ChildProcess.h"
#include "TestHome.h"

#include <sndfile.hh>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

ProcessResult render(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), TAMBRIX_RENDER_BIN);
    return runProcess(arguments);
}

struct Audio
{
    int rate = 0;
    int channels = 0;
    std::vector<float> left;
};

Audio readAudio(const std::string& path)
{
    SndfileHandle file(path);
    Audio audio;
    audio.rate = file.samplerate();
    audio.channels = file.channels();
    std::vector<float> frames(std::size_t(file.frames()) * std::size_t(std::max(1, file.channels())));
    file.readf(frames.data(), file.frames());
    for (std::size_t i = 0; i + 1 < frames.size(); i += 2)
        audio.left.push_back(frames[i]);
    return audio;
}

// Where sound starts after `from`, or -1.
long long onsetAfter(const std::vector<float>& samples, long long from)
{
    for (long long i = from; i < (long long)samples.size(); ++i)
        if (std::fabs(samples[std::size_t(i)]) > 1e-6f)
            return i;
    return -1;
}

float peakIn(const std::vector<float>& samples, long long from, long long to)
{
    float peak = 0.0f;
    for (long long i = from; i < to && i < (long long)samples.size(); ++i)
        peak = std::max(peak, std::fabs(samples[std::size_t(i)]));
    return peak;
}

// A steady mono level of 0.25 for 1200 frames at 48 kHz: each onset is a
// step from silence, and the level shows the pad's volume directly.
void writeBlock(const TestHome& home, const QString& relativePath, float level = 0.25f)
{
    home.write(relativePath, "");
    SndfileHandle file((home.path() + relativePath).toStdString(), SFM_WRITE, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1,
                       48000);
    const std::vector<float> samples(1200, level);
    file.writef(samples.data(), sf_count_t(samples.size()));
}

class Render : public testing::Test
{
protected:
    void SetUp() override
    {
        home.write("tambrix.ini", "[Preset]\npreset=other\n");
        writeBlock(home, "kit/block.wav");
        home.write("kit/preset.ini", "[Global]\ncolumns=4\nrows=1\n"
                                     "[button1x1]\naction=play\ndata=!block.wav\n"
                                     "[button2x1]\naction=play\ndata=!block.wav\nvolume=0.5\n"
                                     // A looping toggle: on at its first press, off at its second.
                                     "[button3x1]\naction=play\ndata=!block.wav\nloop=on\nstoppolicy=2\n"
                                     "[button4x1]\naction=stopall\n");
    }

    std::string out(const char* name) const { return (home.path() + name).toStdString(); }

    TestHome home;
};

TEST_F(Render, EveryOnsetLandsOnItsStepFrameAndLevelsFollowVolume)
{
    struct Tempo
    {
        const char* bpm;
        double stepFrames; // at 48 kHz
    };
    // 120 bpm gives whole frames per step; 97 does not, and stays exact.
    for (const Tempo tempo : {Tempo{"120", 6000.0}, Tempo{"97", 48000.0 * 60 / 97 / 4}}) {
        SCOPED_TRACE(tempo.bpm);
        const std::string file = out("onsets.wav");
        const ProcessResult result =
            render({home.path().toStdString(), "kit", "1 . 2 . . 1", file, "--bpm", tempo.bpm});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        const Audio audio = readAudio(file);
        EXPECT_EQ(audio.rate, 48000);
        EXPECT_EQ(audio.channels, 2);
        for (const int step : {0, 2, 5}) {
            const long long frame = std::llround(step * tempo.stepFrames);
            EXPECT_EQ(onsetAfter(audio.left, step == 0 ? 0 : frame - 100), frame) << "step " << step;
        }
        const float full = peakIn(audio.left, 0, 1200);
        const long long second = std::llround(2 * tempo.stepFrames);
        EXPECT_GT(full, 0.1f);
        EXPECT_NEAR(peakIn(audio.left, second, second + 1200) / full, 0.5f, 1e-4f);
        // The one-shots end and the tail with them: no long silence after.
        EXPECT_LT(audio.left.size(), std::size_t(std::llround(6 * tempo.stepFrames)) + 1200 + 2048);
    }
}

TEST_F(Render, TogglesAndStopAllBehaveAsOnStage)
{
    // Pad 3 toggles on at step 0 and off at step 4; on again at step 8 and
    // stopped with everything by pad 4 at step 12.
    const std::string file = out("toggle.flac");
    const ProcessResult result = render({home.path().toStdString(), "kit", ". . . . 3 . . . 3 . . . 3 . . . 4 . . .",
                                         file, "--rate", "44100", "--loops", "1"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const Audio audio = readAudio(file);
    EXPECT_EQ(audio.rate, 44100);
    const double step = 44100.0 * 60 / 120 / 4;
    const auto at = [&](int s) { return std::llround(s * step); };
    EXPECT_EQ(onsetAfter(audio.left, 0), at(4));
    EXPECT_GT(peakIn(audio.left, at(7), at(8)), 0.1f) << "the loop goes on past its sample's end";
    EXPECT_LT(peakIn(audio.left, at(8) + 2048, at(12)), 1e-6f) << "the second press turned it off";
    EXPECT_GT(peakIn(audio.left, at(15), at(16)), 0.1f);
    EXPECT_LT(peakIn(audio.left, at(16) + 2048, at(20)), 1e-6f) << "stopall ended it";
}

// A render pre-loads every velocity layer and plays the alternates in turn,
// as the server does: two blocks of their own level, and a third layer at
// its gain.
TEST(RenderLayers, AlternatesTakeTurnsAtTheirGain)
{
    TestHome home;
    home.write("tambrix.ini", "[Preset]\npreset=other\n");
    writeBlock(home, "kit/loud.wav", 0.25f);
    writeBlock(home, "kit/soft.wav", 0.1f);
    home.write("kit/preset.ini", "[Global]\ncolumns=1\nrows=1\n"
                                 "[button1x1]\naction=play\ndata=!loud.wav\ndata2=!soft.wav\n"
                                 "data3=!loud.wav\ngain3=0.5\n");
    const std::string file = (home.path() + "layers.wav").toStdString();
    const ProcessResult result = render({home.path().toStdString(), "kit", "1 1 1 1", file});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const Audio audio = readAudio(file);
    const float full = peakIn(audio.left, 0, 1200);
    ASSERT_GT(full, 0.1f);
    for (const auto& [step, ratio] : {std::pair{1, 0.4f}, {2, 0.5f}, {3, 1.0f}})
        EXPECT_NEAR(peakIn(audio.left, step * 6000, step * 6000 + 1200) / full, ratio, 1e-3f) << "step " << step;
}

// Accents play through the same press as on stage: pad 1 at the default
// curve (natural, the square law), pad 2 at linear, a plain pad at full.
TEST_F(Render, AccentsPlayAtTheirVelocityThroughThePadsCurve)
{
    home.write("accents/preset.ini", "[Global]\ncolumns=2\nrows=1\n"
                                     "[button1x1]\naction=play\ndata=!../kit/block.wav\n"
                                     "[button2x1]\naction=play\ndata=!../kit/block.wav\nvelcurve=linear\n");
    const std::string file = out("accents.wav");
    const ProcessResult result =
        render({home.path().toStdString(), "accents", "1 . 1:64 . 2:64 . 1:20+2:20 . 2:127", file});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const Audio audio = readAudio(file);
    const auto levelAt = [&](int step) { return peakIn(audio.left, step * 6000LL, step * 6000LL + 1200); };
    const float full = levelAt(0);
    ASSERT_GT(full, 0.1f);
    const float natural64 = (64.0f / 127) * (64.0f / 127), natural20 = (20.0f / 127) * (20.0f / 127);
    EXPECT_NEAR(levelAt(2) / full, natural64, 1e-4f);
    EXPECT_NEAR(levelAt(4) / full, 64.0f / 127, 1e-4f);
    EXPECT_NEAR(levelAt(6) / full, natural20 + 20.0f / 127, 1e-4f);
    EXPECT_EQ(levelAt(8), full);
}

TEST(RenderRefusal, MidiPresetsAndBadArguments)
{
    const ProcessResult midi = render({TAMBRIX_DEMO_HOME, "gm-drums", "1", "/tmp/never-written.wav"});
    EXPECT_EQ(midi.exitStatus, 1);
    EXPECT_NE(midi.err.find("is a MIDI preset"), std::string::npos) << midi.err;

    for (const std::vector<std::string>& arguments : {std::vector<std::string>{TAMBRIX_DEMO_HOME, "drums", "1"},
                                                      {TAMBRIX_DEMO_HOME, "drums", "1 x", "/tmp/a.wav"},
                                                      {TAMBRIX_DEMO_HOME, "drums", "1", "/tmp/a.mp3"},
                                                      {TAMBRIX_DEMO_HOME, "drums", "1", "/tmp/a.wav", "--bpm", "0"},
                                                      {TAMBRIX_DEMO_HOME, "drums", "1", "/tmp/a.wav", "--frob"}}) {
        const ProcessResult result = render(arguments);
        EXPECT_EQ(result.exitStatus, 2) << result.err;
        EXPECT_NE(result.err.find("Try 'tambrix-render --help' for more information."), std::string::npos);
    }
    const ProcessResult help = render({"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.out.rfind("Usage: tambrix-render ", 0), 0u);
}

// A grid no controller can address would have the render walk it for ever.
TEST(RenderRefusal, AGridBeyondWhatAControllerCanAddress)
{
    TestHome home;
    home.write("p/preset.ini", "[Global]\ncolumns=46341\nrows=46341\n");
    const QString out = home.path() + "out.wav";
    const ProcessResult result = render({home.path().toStdString(), "p", "1", out.toStdString()});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.err.find("preset 'p' has a grid of 46341 columns x 46341 rows = 2147488281 pads, more than the "
                              "65535 a controller can address; the server refuses it"),
              std::string::npos)
        << result.err;
}

} // namespace
