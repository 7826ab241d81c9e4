/*
 * Brings up one FMOD system for a test and turns what it mixes into plain float vectors. Sounds
 * are loaded first and played as channels, and time moves on only through render, whose output
 * side and peak then reduce to something a test can compare. Failed calls are noted with EXPECT,
 * so the test runs on past them.
 */
#pragma once

#include "OfflineRender.h"
#include "fmod.h"

#include <gtest/gtest.h>

#include <vector>

// A sound system that mixes only when the test asks, at 48 kHz, so every
// frame of its output can be checked.
class OfflineSystem
{
public:
    explicit OfflineSystem(unsigned int blockFrames = 256, int channels = 4093)
    {
        EXPECT_EQ(FMOD_System_Create(&system_), FMOD_OK);
        // Offline mode and block size go in before Init, which starts the mixer with them.
        EXPECT_EQ(fmodex::setOfflineMode(system_, 48000), FMOD_OK);
        EXPECT_EQ(FMOD_System_SetDSPBufferSize(system_, blockFrames, 4), FMOD_OK);
        EXPECT_EQ(FMOD_System_Init(system_, channels, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    }
    ~OfflineSystem() { FMOD_System_Release(system_); }

    // A copy would release the same handle a second time.
    OfflineSystem(const OfflineSystem&) = delete;
    OfflineSystem& operator=(const OfflineSystem&) = delete;

    FMOD_SYSTEM* get() const { return system_; }

    FMOD_SOUND* load(const std::string& path, FMOD_MODE mode = FMOD_LOOP_OFF)
    {
        FMOD_SOUND* sound = nullptr;
        EXPECT_EQ(FMOD_System_CreateSound(system_, path.c_str(),
                                          mode | FMOD_2D | FMOD_SOFTWARE | FMOD_CREATESAMPLE | FMOD_ACCURATETIME,
                                          nullptr, &sound),
                  FMOD_OK)
            << path;
        return sound;
    }

    // Paused lets a test set pan or volume before the first frame is mixed.
    FMOD_CHANNEL* play(FMOD_SOUND* sound, bool paused = false)
    {
        FMOD_CHANNEL* channel = nullptr;
        EXPECT_EQ(FMOD_System_PlaySound(system_, FMOD_CHANNEL_FREE, sound, paused, &channel), FMOD_OK);
        return channel;
    }

    // Interleaved stereo.
    std::vector<float> render(int frames)
    {
        // Two floats a frame: render(512) returns 1024.
        std::vector<float> out(2 * static_cast<size_t>(frames));
        EXPECT_EQ(fmodex::renderOffline(system_, out.data(), frames), FMOD_OK);
        return out;
    }

private:
    FMOD_SYSTEM* system_ = nullptr;
};

// Takes 0 for left, 1 for right: {1, 2, 3, 4} with 1 gives {2, 4}.
inline std::vector<float> side(const std::vector<float>& stereo, int which)
{
    std::vector<float> out;
    for (size_t i = which; i < stereo.size(); i += 2)
        out.push_back(stereo[i]);
    return out;
}

inline float peak(const std::vector<float>& v)
{
    float p = 0;
    for (float x : v)
        p = std::max(p, std::abs(x));
    return p;
}
