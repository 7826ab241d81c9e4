#include "Recording.h"
#include "OfflineSystem.h"
#include "RecordTap.h"
#include "SoxSample.h"
#include "io/Decoder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

// A take of the master mix, rendered offline, read back from its file.
namespace {

std::vector<float> decoded(const std::string& path, int& rate)
{
    fmodex::DecodedAudio audio;
    EXPECT_EQ(fmodex::decodeFile(path.c_str(), audio), fmodex::DecodeStatus::Ok) << path;
    rate = audio.sampleRate;
    EXPECT_EQ(audio.channels, 2);
    return audio.frames;
}

TEST(RecordingTest, TakeHoldsExactlyWhatWasMixedWhileItRan)
{
    SampleDirectory samples;
    SoxSample s;
    s.rate = 48000;
    s.seconds = 0.2;
    s.synth = "sine 440";
    const std::string tone = samples.make("tone.wav", s);
    // WAV keeps the floats; FLAC's 24 bits are within half a step of them.
    const struct
    {
        fmodex::RecordFormat format;
        const char* name;
        float tolerance;
    } cases[] = {
        {fmodex::RecordFormat::Wav, "take.wav", 0.0f},
        {fmodex::RecordFormat::Flac, "take.flac", 0.5f / 8388608.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OfflineSystem system(64); // a take that ends inside a chunk of the ring
        FMOD_CHANNEL* channel = system.play(system.load(tone, FMOD_LOOP_NORMAL), true);
        ASSERT_EQ(FMOD_Channel_SetPan(channel, -0.5f), FMOD_OK);
        ASSERT_EQ(FMOD_Channel_SetPaused(channel, 0), FMOD_OK);
        system.render(512); // before the take: not in it
        const std::string path = samples.path() + "/" + c.name;
        std::string error;
        ASSERT_EQ(fmodex::startRecording(system.get(), path.c_str(), c.format, error), FMOD_OK) << error;
        EXPECT_EQ(fmodex::startRecording(system.get(), path.c_str(), c.format, error), FMOD_ERR_BADCOMMAND);
        const std::vector<float> heard = system.render(48000 + 64); // whole blocks
        fmodex::TakeReport report;
        ASSERT_EQ(fmodex::stopRecording(system.get(), report), FMOD_OK);
        system.render(512); // after it: not in it either
        EXPECT_EQ(fmodex::stopRecording(system.get(), report), FMOD_ERR_BADCOMMAND);

        EXPECT_EQ(report.path, path);
        EXPECT_EQ(report.frames, heard.size() / 2);
        EXPECT_EQ(report.sampleRate, 48000);
        EXPECT_EQ(report.droppedBlocks, 0u);
        EXPECT_EQ(report.error, "");
        int rate = 0;
        const std::vector<float> file = decoded(path, rate);
        EXPECT_EQ(rate, 48000);
        ASSERT_EQ(file.size(), heard.size());
        for (size_t i = 0; i < heard.size(); ++i)
            ASSERT_LE(std::abs(file[i] - heard[i]), c.tolerance) << "sample " << i;
    }
}

TEST(RecordingTest, FileThatCannotBeMadeIsRefusedWithTheReason)
{
    OfflineSystem system;
    std::string error;
    EXPECT_EQ(fmodex::startRecording(system.get(), "/nonexistent-folder/take.flac", fmodex::RecordFormat::Flac, error),
              FMOD_ERR_FILE_BAD);
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    // Nothing runs: the next start is free to try again.
    fmodex::TakeReport report;
    EXPECT_EQ(fmodex::stopRecording(system.get(), report), FMOD_ERR_BADCOMMAND);
}

TEST(RecordingTest, ClosingTheSystemEndsTheTakeAsAValidFile)
{
    SampleDirectory samples;
    const std::string path = samples.path() + "/closed.flac";
    OfflineSystem system;
    std::string error;
    ASSERT_EQ(fmodex::startRecording(system.get(), path.c_str(), fmodex::RecordFormat::Flac, error), FMOD_OK);
    system.render(2560);
    ASSERT_EQ(FMOD_System_Close(system.get()), FMOD_OK);
    std::vector<fmodex::TakeReport> ended;
    ASSERT_EQ(fmodex::takeEndedTakes(system.get(), ended), FMOD_OK);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].frames, 2560u);
    int rate = 0;
    EXPECT_EQ(decoded(path, rate).size(), 2u * 2560);
    ASSERT_EQ(fmodex::takeEndedTakes(system.get(), ended), FMOD_OK);
    EXPECT_TRUE(ended.empty());
}

// A disk that fills during a take: /dev/full takes the file's start and
// refuses every write after it. The take ends with the reason, once.
TEST(RecordingTest, FullDiskEndsTheTakeWithItsReason)
{
    for (fmodex::RecordFormat format : {fmodex::RecordFormat::Wav, fmodex::RecordFormat::Flac}) {
        SCOPED_TRACE(format == fmodex::RecordFormat::Wav ? "wav" : "flac");
        OfflineSystem system;
        std::string error;
        const FMOD_RESULT started = fmodex::startRecording(system.get(), "/dev/full", format, error);
        if (started != FMOD_OK) {
            // Refused at once, with the reason: as good an end.
            EXPECT_NE(error.find("space"), std::string::npos) << error;
            continue;
        }
        std::vector<fmodex::TakeReport> ended;
        for (int i = 0; i < 400 && ended.empty(); ++i) {
            system.render(4096);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ASSERT_EQ(fmodex::takeEndedTakes(system.get(), ended), FMOD_OK);
        }
        ASSERT_EQ(ended.size(), 1u) << "the failed write ended the take";
        EXPECT_NE(ended[0].error.find("space"), std::string::npos) << ended[0].error;
        fmodex::TakeReport report;
        EXPECT_EQ(fmodex::stopRecording(system.get(), report), FMOD_ERR_BADCOMMAND);
        ASSERT_EQ(fmodex::takeEndedTakes(system.get(), ended), FMOD_OK);
        EXPECT_TRUE(ended.empty()) << "said once";
    }
}

// The audio thread's side: a writer that does not keep up costs chunks,
// counted, never a wait; what fits arrives in order, with its take's number,
// in whole chunks whatever the block size (so short blocks do not shrink
// the time the ring can hold), and the last one when the take ends.
TEST(RecordTap, ChunksThatDoNotFitAreCountedAndLeftOut)
{
    constexpr int kChunk = fmodex::RecordTap::kChunkFrames;
    constexpr int kChunks = static_cast<int>(fmodex::RecordTap::kChunks);
    for (int block : {4 * kChunk, 16, 100}) {
        SCOPED_TRACE(block);
        fmodex::RecordTap tap;
        std::vector<float> left(static_cast<size_t>(block)), right(left.size());
        tap.write(left.data(), right.data(), block); // no take: nothing goes in
        tap.setTake(3);
        const long long offered = static_cast<long long>(kChunks + 10) * kChunk + kChunk / 2;
        long long frame = 0;
        for (; frame < offered; frame += block) {
            for (int k = 0; k < block; ++k) {
                left[static_cast<size_t>(k)] = static_cast<float>(frame + k);
                right[static_cast<size_t>(k)] = -static_cast<float>(frame + k);
            }
            tap.write(left.data(), right.data(), block);
        }
        EXPECT_EQ(tap.takeSeen(), 3u);
        EXPECT_EQ(tap.droppedChunks(), static_cast<std::uint64_t>(frame / kChunk - kChunks));

        fmodex::RecordTap::Chunk chunk;
        float expected = 0;
        int chunks = 0;
        while (tap.pop(chunk)) {
            ASSERT_EQ(chunk.take, 3u);
            ASSERT_EQ(chunk.frames, kChunk);
            for (int k = 0; k < chunk.frames; ++k, ++expected) {
                ASSERT_EQ(chunk.samples[2 * k], expected);
                ASSERT_EQ(chunk.samples[2 * k + 1], -expected);
            }
            ++chunks;
        }
        EXPECT_EQ(chunks, kChunks);
        // Room again: the end of the take hands out what it gathered.
        tap.setTake(0);
        tap.write(left.data(), right.data(), block);
        EXPECT_EQ(tap.takeSeen(), 0u);
        const int rest = static_cast<int>(frame % kChunk);
        if (rest > 0) {
            ASSERT_TRUE(tap.pop(chunk));
            EXPECT_EQ(chunk.take, 3u);
            EXPECT_EQ(chunk.frames, rest);
            EXPECT_EQ(chunk.samples[0], static_cast<float>(frame - rest));
        }
        EXPECT_FALSE(tap.pop(chunk));
    }
}

} // namespace
