// The sample synthesiser writes the demo kit as small, valid, audible WAVs.

#include "ChildProcess.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Wav
{
    SF_INFO info{};
    std::vector<float> frames;
};

Wav readWav(const fs::path& path)
{
    Wav wav;
    std::unique_ptr<SNDFILE, decltype(&sf_close)> file(sf_open(path.c_str(), SFM_READ, &wav.info), &sf_close);
    if (!file)
        return wav;
    wav.frames.resize(static_cast<std::size_t>(wav.info.frames * wav.info.channels));
    // Room is made for the frames the header promises, then cut to those really read. In mono
    // audio one frame is one float, so comparing this size with info.frames shows whether the
    // whole sound could be read.
    wav.frames.resize(static_cast<std::size_t>(sf_readf_float(file.get(), wav.frames.data(), wav.info.frames)));
    return wav;
}

// Takes the largest swing to either side; no samples give 0, which fails the lower bound on the
// peak.
float peakOf(const std::vector<float>& frames)
{
    float peak = 0.0f;
    for (float s : frames)
        peak = std::max(peak, std::fabs(s));
    return peak;
}

// Each test gets its own folder and a fresh run of the synthesiser, whose target folder kit does
// not exist yet and has to be made by the program. When an ASSERT in SetUp() fails, the test body
// is skipped but TearDown() still runs.
class SampleSynthesiser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tambrix-samples-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        const auto run = runProcess({TAMBRIX_SAMPLES_BIN, (folder_ / "kit").string()});
        ASSERT_EQ(run.exitStatus, 0) << run.err;
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

} // namespace

TEST_F(SampleSynthesiser, WritesEveryInstrumentAsShortMono48kHz16BitAudio)
{
    // The file names are what the demo preset's pads refer to.
    const struct
    {
        const char* name;
        double maxSeconds;
    } expected[] = {
        {"kick.wav", 1.0}, {"snare.wav", 0.5},   {"hat-closed.wav", 0.2}, {"hat-open.wav", 1.0},
        {"clap.wav", 0.6}, {"tom-low.wav", 1.0}, {"tom-mid.wav", 1.0},    {"tom-high.wav", 1.0},
        {"bass.wav", 1.0}, {"pad.wav", 2.5},     {"crash.wav", 2.5},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        const Wav wav = readWav(folder_ / "kit" / e.name);
        ASSERT_GT(wav.info.frames, 0) << "missing or unreadable";
        EXPECT_EQ(wav.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        EXPECT_EQ(wav.info.channels, 1);
        EXPECT_EQ(wav.info.samplerate, 48000);
        EXPECT_LE(wav.info.frames, static_cast<sf_count_t>(e.maxSeconds * 48000));
        EXPECT_EQ(static_cast<sf_count_t>(wav.frames.size()), wav.info.frames);
        const float peak = peakOf(wav.frames);
        EXPECT_GT(peak, 0.25f) << "too quiet to hear";
        // Two pads that peak just below 0.46 add up to less than 0.92, still inside full scale at
        // 1.0.
        EXPECT_LT(peak, 0.46f) << "leaves too little headroom for pads that sound together";
    }
    std::size_t files = 0;
    // The comparison adds 1 for each WAV, so an extra instrument makes the count differ from the
    // table's 11 rows.
    for (const auto& entry : fs::directory_iterator(folder_ / "kit"))
        files += entry.path().extension() == ".wav";
    EXPECT_EQ(files, std::size(expected)) << "an instrument without a row above";
}

TEST_F(SampleSynthesiser, PadLoopsWithoutAClick)
{
    // The pad plays with loop=on, so its last sample is followed by its first.
    // A smooth wave bends little from one sample to the next; a cut-off cycle
    // shows as a bend far beyond any inside the sound.
    const Wav wav = readWav(folder_ / "kit" / "pad.wav");
    const auto& x = wav.frames;
    ASSERT_GT(x.size(), 3u);
    // Measures how sharply the line through three samples turns: 0.1, 0.2, 0.3 gives 0, while 0.2,
    // 0.3, 0.0 gives |0.0 - 0.6 + 0.2| = 0.4.
    const auto bend = [](float before, float at, float after) { return std::fabs(after - 2.0f * at + before); };
    float largestBend = 0.0f;
    for (std::size_t i = 1; i + 1 < x.size(); ++i)
        largestBend = std::max(largestBend, bend(x[i - 1], x[i], x[i + 1]));
    const std::size_t last = x.size() - 1;
    // The join makes two new triples, one with the last sample in the middle and one with the
    // first. Each may bend up to twice as much as the sharpest place inside the sound.
    EXPECT_LE(bend(x[last - 1], x[last], x[0]), 2.0f * largestBend);
    EXPECT_LE(bend(x[last], x[0], x[1]), 2.0f * largestBend);
}

TEST(SampleSynthesiserErrors, FailsWithAMessageWhenItCannotWrite)
{
    // /dev/null is no directory, so a folder below it cannot be made even by root, and the failure
    // does not hang on permissions.
    const struct
    {
        std::vector<std::string> command;
        const char* message;
    } cases[] = {
        {{TAMBRIX_SAMPLES_BIN}, "Usage:"},
        {{TAMBRIX_SAMPLES_BIN, "/dev/null/kit"}, "cannot create"},
    };
    for (const auto& c : cases) {
        const auto run = runProcess(c.command);
        EXPECT_NE(run.exitStatus, 0);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}
