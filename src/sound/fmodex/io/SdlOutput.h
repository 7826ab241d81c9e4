#pragma once

#include "Output.h"

#include <atomic>
#include <memory>
#include <string>

namespace fmodex {

// Plays through SDL2's audio layer: stereo float32, pulled by SDL's callback.
class SdlOutput final : public Output
{
public:
    // `driver` names the SDL audio driver to use ("alsa", "pulseaudio", ...);
    // empty lets SDL choose in its own order, or as SDL_AUDIODRIVER says.
    explicit SdlOutput(std::string driver = {});
    ~SdlOutput() override;

    SdlOutput(const SdlOutput&) = delete;
    SdlOutput& operator=(const SdlOutput&) = delete;

    OutputStatus start(const OutputConfig& config, RenderFunction render, void* user) override;
    void stop() noexcept override;
    int sampleRate() const noexcept override { return sampleRate_; }
    unsigned int latencyFrames() const noexcept override { return latency_.load(); }

    // The SDL driver behind an output type, or null when SDL does not stand
    // for that type (autodetect included: it has no single driver).
    static const char* driverFor(OutputType outputType);
    // Whether this build of SDL was compiled with that driver.
    static bool driverCompiledIn(const char* name);

private:
    class AudioSubsystem;

    static void callback(void* self, unsigned char* stream, int bytes);

    std::string driver_;
    std::unique_ptr<AudioSubsystem> subsystem_;
    unsigned int device_ = 0;
    RenderFunction render_ = nullptr;
    void* user_ = nullptr;
    int sampleRate_ = 0;
    std::atomic<unsigned int> latency_{0}; // the device buffer SDL obtained
};

} // namespace fmodex
