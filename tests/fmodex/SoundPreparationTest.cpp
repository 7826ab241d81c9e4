// Sounds decoded ahead on several threads: creating them afterwards takes
// the decoded copies, gives exactly what decoding in turn gives (errors
// included), and the copies not taken are dropped. A reload decodes on a
// thread of its own, which a newer save cancels, and lets go of the sound it
// replaced while its voices still ring.
#include "SoundPreparation.h"
#include "OfflineSystem.h"
#include "SoxSample.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

float rateOf(FMOD_SOUND* sound)
{
    float frequency = 0;
    if (sound)
        FMOD_Sound_GetDefaults(sound, &frequency, nullptr, nullptr, nullptr);
    return frequency;
}

TEST(SoundPreparationTest, CreatingTakesTheDecodedCopiesWithTheSameResults)
{
    SampleDirectory samples;
    std::vector<std::string> good;
    for (int i = 0; i < 12; ++i) {
        SoxSample s;
        s.rate = 8000 + 1000 * i; // rates tell the copies apart
        s.seconds = 0.05;
        s.channels = 1 + i % 2;
        good.push_back(samples.make("pad" + std::to_string(i) + ".wav", s));
    }
    const std::string garbage = samples.path() + "/garbage.wav";
    std::ofstream(garbage) << "not a sound file at all";
    const std::string missing = samples.path() + "/missing.wav";
    const FMOD_MODE mode = FMOD_LOOP_NORMAL | FMOD_CREATESAMPLE;

    // What creating each one in turn gives, without anything prepared.
    std::vector<FMOD_RESULT> expectedResult;
    std::vector<float> expectedRate;
    std::vector<std::string> all = good;
    all.push_back(garbage);
    all.push_back(missing);
    {
        OfflineSystem plain;
        for (const std::string& path : all) {
            FMOD_SOUND* sound = nullptr;
            expectedResult.push_back(FMOD_System_CreateSound(plain.get(), path.c_str(), mode, nullptr, &sound));
            expectedRate.push_back(rateOf(sound));
        }
    }
    ASSERT_EQ(expectedResult[good.size()], FMOD_ERR_FORMAT);
    ASSERT_EQ(expectedResult[good.size() + 1], FMOD_ERR_FILE_NOTFOUND);

    OfflineSystem system;
    std::vector<fmodex::PreloadFile> files;
    for (const std::string& path : all)
        files.push_back(fmodex::PreloadFile{path, mode});
    files.push_back(fmodex::PreloadFile{good[0], mode}); // named twice, decoded once
    ASSERT_EQ(fmodex::beginSoundPreload(system.get(), files), FMOD_OK);
    // Gone from the disk: only a prepared copy can still make them.
    for (const std::string& path : good)
        ASSERT_EQ(std::remove(path.c_str()), 0);

    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i]);
        FMOD_SOUND* sound = nullptr;
        EXPECT_EQ(FMOD_System_CreateSound(system.get(), all[i].c_str(), mode, nullptr, &sound), expectedResult[i]);
        EXPECT_EQ(rateOf(sound), expectedRate[i]);
    }
    // Each copy is taken once, and another mode never takes it.
    FMOD_SOUND* again = nullptr;
    EXPECT_EQ(FMOD_System_CreateSound(system.get(), good[0].c_str(), mode, nullptr, &again), FMOD_ERR_FILE_NOTFOUND);
    EXPECT_EQ(
        FMOD_System_CreateSound(system.get(), good[1].c_str(), FMOD_LOOP_OFF | FMOD_CREATESAMPLE, nullptr, &again),
        FMOD_ERR_FILE_NOTFOUND);
    ASSERT_EQ(fmodex::endSoundPreload(system.get()), FMOD_OK);
}

TEST(SoundPreparationTest, CopiesNotTakenAreDroppedAtTheEnd)
{
    SampleDirectory samples;
    const std::string path = samples.make("pad.wav", SoxSample{});
    const FMOD_MODE mode = FMOD_CREATESAMPLE;
    OfflineSystem system;
    ASSERT_EQ(fmodex::beginSoundPreload(system.get(), {fmodex::PreloadFile{path, mode}}), FMOD_OK);
    ASSERT_EQ(fmodex::endSoundPreload(system.get()), FMOD_OK);
    ASSERT_EQ(std::remove(path.c_str()), 0);
    FMOD_SOUND* sound = nullptr;
    EXPECT_EQ(FMOD_System_CreateSound(system.get(), path.c_str(), mode, nullptr, &sound), FMOD_ERR_FILE_NOTFOUND);
}

TEST(SoundPreparationTest, CopiesDecodedOnAnotherThreadAreTakenAndACancelledOneIsAFailure)
{
    SampleDirectory samples;
    const std::string path = samples.make("pad.wav", SoxSample{});
    const FMOD_MODE mode = FMOD_CREATESAMPLE;
    const std::vector<fmodex::PreloadFile> files{fmodex::PreloadFile{path, mode}};
    fmodex::PreparedSounds whole, cancelled;
    std::atomic<bool> cancel{true};
    std::thread worker([&] {
        whole = fmodex::prepareSoundFiles(files);
        cancelled = fmodex::prepareSoundFiles(files, &cancel);
    });
    worker.join();
    ASSERT_EQ(std::remove(path.c_str()), 0); // from here on only the copies have it

    OfflineSystem system;
    FMOD_SOUND* sound = nullptr;
    ASSERT_EQ(fmodex::beginSoundPreload(system.get(), std::move(whole)), FMOD_OK);
    EXPECT_EQ(FMOD_System_CreateSound(system.get(), path.c_str(), mode, nullptr, &sound), FMOD_OK);
    ASSERT_EQ(fmodex::beginSoundPreload(system.get(), std::move(cancelled)), FMOD_OK);
    EXPECT_NE(FMOD_System_CreateSound(system.get(), path.c_str(), mode, nullptr, &sound), FMOD_OK)
        << "a cancelled decode hands over no sound";
    EXPECT_EQ(fmodex::endSoundPreload(system.get()), FMOD_OK);
}

// The voice goes on to its end; neither the sound's handle nor a sound made
// later in its place can reach it, and releasing that later one leaves it be.
TEST(SoundPreparationTest, ASoundLetGoWhenSilentRingsOnUntilItsVoiceIsStopped)
{
    SampleDirectory samples;
    SoxSample sine;
    sine.seconds = 0.2;
    const std::string path = samples.make("loop.wav", sine);
    OfflineSystem system;
    FMOD_SOUND* old = system.load(path, FMOD_LOOP_NORMAL);
    FMOD_CHANNEL* voice = system.play(old);
    ASSERT_GT(peak(system.render(4800)), 0.1f);

    ASSERT_EQ(fmodex::releaseSoundWhenSilent(old), FMOD_OK);
    FMOD_MODE mode = 0;
    EXPECT_EQ(FMOD_Sound_GetMode(old, &mode), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(fmodex::releaseSoundWhenSilent(old), FMOD_ERR_INVALID_HANDLE);
    EXPECT_GT(peak(system.render(4800)), 0.1f) << "the voice plays on";

    FMOD_SOUND* later = system.load(path, FMOD_LOOP_OFF);
    ASSERT_EQ(FMOD_Sound_Release(later), FMOD_OK);
    EXPECT_GT(peak(system.render(4800)), 0.1f) << "releasing the sound made in its place does not stop it";

    ASSERT_EQ(FMOD_Channel_Stop(voice), FMOD_OK);
    system.render(4800);
    EXPECT_EQ(peak(system.render(4800)), 0.0f);
}

} // namespace
