#pragma once

#include "JackFirstSound.h"
#include "fmod.h"

#include <memory>
#include <string>

// What the JACK benchmarks measure: a sound system playing through the JACK
// output of the run's private server (benchJackServer) in 64-frame blocks,
// one looped sample loaded, and a listening client connected to the left
// output port. Released with the object.
class BenchJackSystem
{
public:
    explicit BenchJackSystem(const std::string& samplePath);
    ~BenchJackSystem();

    BenchJackSystem(const BenchJackSystem&) = delete;
    BenchJackSystem& operator=(const BenchJackSystem&) = delete;

    // Null once everything is ready, else what failed.
    const char* error() const { return error_; }
    FMOD_SYSTEM* system() const { return system_; }
    FMOD_SOUND* sound() const { return sound_; }
    JackFirstSound& listener() const { return *listener_; }
    int periodFrames() const;
    int sampleRate() const;

private:
    FMOD_SYSTEM* system_ = nullptr;
    FMOD_SOUND* sound_ = nullptr;
    std::unique_ptr<JackFirstSound> listener_;
    const char* error_ = nullptr;
};
