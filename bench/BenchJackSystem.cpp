/*
 * Brings up a sound system on the shared JACK server in steps, each needing the one before. The
 * first failure sets error_ and returns, leaving later members null, so callers check error()
 * before they use sound() or listener(). The listener comes last because the port it connects to
 * belongs to the running output.
 */
#include "BenchJackSystem.h"
#include "fmod_tambrix.h"

#include "BenchJackServer.h"

BenchJackSystem::BenchJackSystem(const std::string& samplePath)
{
    FMOD_System_Create(&system_);
    if (!benchJackServer().running()) {
        error_ = "jackd could not be started";
        return;
    }
    FMOD_System_SetOutput(system_, FMOD_OUTPUTTYPE_JACK);
    // The same 64 frames as the server's period, so one block fills one cycle.
    FMOD_System_SetDSPBufferSize(system_, 64, 2);
    if (FMOD_System_Init(system_, 4093, FMOD_INIT_NORMAL, nullptr) != FMOD_OK) {
        error_ = "JACK output did not start";
        return;
    }
    if (FMOD_System_CreateSound(system_, samplePath.c_str(), FMOD_LOOP_NORMAL | FMOD_CREATESAMPLE, nullptr, &sound_) !=
        FMOD_OK) {
        error_ = "could not load the sample (is sox installed?)";
        return;
    }
    listener_ = std::make_unique<JackFirstSound>();
    if (!listener_->active() || !listener_->connectFrom("tambrix:out_1"))
        error_ = "listening client could not connect";
}

BenchJackSystem::~BenchJackSystem()
{
    // The listener leaves the graph first, then the output.
    listener_.reset();
    FMOD_System_Release(system_);
}

int BenchJackSystem::periodFrames() const
{
    return benchJackServer().periodFrames();
}

int BenchJackSystem::sampleRate() const
{
    return benchJackServer().sampleRate();
}
