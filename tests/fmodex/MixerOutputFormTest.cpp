// The mixer hands the same audio out whichever form an output asks for:
// interleaved (SDL, offline rendering) or as two channel buffers (JACK),
// where whole blocks are mixed straight into the caller's buffers and only
// requests off the block grid go through the mixer's own block.
#include "Mixer.h"
#include "SoundData.h"
#include "SoxSample.h"
#include "io/Decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kBlock = 64;

std::unique_ptr<fmodex::SoundData> loopedSound(const std::string& path)
{
    fmodex::DecodedAudio audio;
    EXPECT_EQ(fmodex::decodeFile(path.c_str(), audio), fmodex::DecodeStatus::Ok);
    std::unique_ptr<fmodex::SoundData> data;
    EXPECT_EQ(fmodex::makeSoundData(audio, FMOD_LOOP_NORMAL, data), FMOD_OK);
    return data;
}

// Two voices, pitched and loud enough together that the master bus's
// limiter works, one of them stopped part of the way through.
void play(fmodex::Mixer& mixer, fmodex::SoundData* sound, int step)
{
    using fmodex::MixerCommand;
    if (step == 0) {
        for (int c = 0; c < 2; ++c) {
            MixerCommand start;
            start.type = MixerCommand::Start;
            start.channel = c;
            start.startId = static_cast<std::uint32_t>(c + 1);
            start.sound = sound;
            start.volume = 1.5f;
            start.pan = c == 0 ? -0.3f : 0.6f;
            start.frequency = c == 0 ? 48000.0f * 1.38f : 48000.0f * 0.77f;
            ASSERT_TRUE(mixer.commands().push(start));
        }
    }
    if (step == 5) {
        MixerCommand stop;
        stop.type = MixerCommand::Stop;
        stop.channel = 1;
        stop.startId = 2;
        ASSERT_TRUE(mixer.commands().push(stop));
    }
}

TEST(MixerOutputFormTest, PlanarAndInterleavedRendersAreIdenticalForAnyRequestSize)
{
    SampleDirectory samples;
    SoxSample s;
    s.rate = 48000;
    s.seconds = 0.05;
    s.synth = "sine 300 sine 2000";
    s.effects = "vol 0.9";
    const std::unique_ptr<fmodex::SoundData> sound = loopedSound(samples.make("loop.wav", s));
    ASSERT_TRUE(sound);

    fmodex::Mixer interleaved(8, kBlock, 48000);
    fmodex::Mixer planar(8, kBlock, 48000);
    // Whole blocks on the grid, several at once, and pieces off it.
    const int requests[] = {64, 128, 37, 27, 64, 1, 100, 91, 256, 5, 59, 64, 192};
    std::vector<float> fromInterleaved, fromPlanarL, fromPlanarR;
    int step = 0;
    for (int frames : requests) {
        play(interleaved, sound.get(), step);
        play(planar, sound.get(), step);
        ++step;
        std::vector<float> out(2 * static_cast<size_t>(frames));
        interleaved.render(out.data(), frames);
        fromInterleaved.insert(fromInterleaved.end(), out.begin(), out.end());
        std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
        planar.renderPlanar(left.data(), right.data(), frames);
        fromPlanarL.insert(fromPlanarL.end(), left.begin(), left.end());
        fromPlanarR.insert(fromPlanarR.end(), right.begin(), right.end());
    }

    float peak = 0;
    for (size_t k = 0; k < fromPlanarL.size(); ++k) {
        ASSERT_EQ(std::memcmp(&fromInterleaved[2 * k], &fromPlanarL[k], sizeof(float)), 0) << "left, frame " << k;
        ASSERT_EQ(std::memcmp(&fromInterleaved[2 * k + 1], &fromPlanarR[k], sizeof(float)), 0) << "right, frame " << k;
        peak = std::max({peak, std::fabs(fromPlanarL[k]), std::fabs(fromPlanarR[k])});
    }
    // The limiter stays on the path that writes straight into the buffers:
    // the voices alone would go well past full scale.
    EXPECT_GT(peak, 0.5f);
    EXPECT_LE(peak, 1.0f);
}

} // namespace
