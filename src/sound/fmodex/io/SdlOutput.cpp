#include "SdlOutput.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace fmodex {

// SDL's audio subsystem is reference counted; holding one of these keeps it
// up, and the last one gone shuts it down, so a closed and reopened sound
// system starts SDL afresh each time.
class SdlOutput::AudioSubsystem
{
public:
    explicit AudioSubsystem(const std::string& driver)
    {
        // An explicit output type overrides SDL_AUDIODRIVER; autodetect
        // falls back to it (or to SDL's own order when it is not set).
        if (driver.empty())
            SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        else
            SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
        // Left to itself SDL catches SIGINT and SIGTERM and turns them into
        // quit events that nobody here reads: Ctrl+C would do nothing. The
        // program that uses this output handles its signals itself.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        up_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (up_ && !driver.empty()) {
            // Someone else in the process may already run SDL audio on
            // another driver; then we did not get what was asked for.
            const char* current = SDL_GetCurrentAudioDriver();
            if (!current || driver != current) {
                SDL_QuitSubSystem(SDL_INIT_AUDIO);
                up_ = false;
            }
        }
    }
    ~AudioSubsystem()
    {
        if (up_)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    AudioSubsystem(const AudioSubsystem&) = delete;
    AudioSubsystem& operator=(const AudioSubsystem&) = delete;

    bool up() const { return up_; }

private:
    bool up_ = false;
};

SdlOutput::SdlOutput(std::string driver)
    : driver_(std::move(driver))
{ }

SdlOutput::~SdlOutput()
{
    stop();
}

const char* SdlOutput::driverFor(OutputType outputType)
{
    switch (outputType) {
    case OutputType::Oss:
        return "dsp";
    case OutputType::Alsa:
        return "alsa";
    case OutputType::Esd:
        return "esd";
    case OutputType::PulseAudio:
        return "pulseaudio";
    case OutputType::DirectSound:
        return "directsound";
    case OutputType::WinMM:
        return "winmm";
    case OutputType::Wasapi:
        return "wasapi";
    case OutputType::CoreAudio:
        return "coreaudio";
    case OutputType::OpenSL:
        return "openslES";
    case OutputType::AudioTrack:
        return "android";
    case OutputType::PipeWire:
        return "pipewire";
    case OutputType::Sndio:
        return "sndio";
    default:
        return nullptr;
    }
}

bool SdlOutput::driverCompiledIn(const char* name)
{
    if (!name)
        return false;
    const int count = SDL_GetNumAudioDrivers();
    for (int i = 0; i < count; ++i) {
        const char* driver = SDL_GetAudioDriver(i);
        if (driver && std::strcmp(driver, name) == 0)
            return true;
    }
    return false;
}

void SdlOutput::callback(void* self, unsigned char* stream, int bytes)
{
    const auto* output = static_cast<const SdlOutput*>(self);
    // The device was opened for stereo float32 with no format change
    // allowed, so the stream is exactly that; only its length varies.
    const int frames = bytes / static_cast<int>(2 * sizeof(float));
    output->render_(output->user_, reinterpret_cast<float*>(stream), frames);
}

OutputStatus SdlOutput::start(const OutputConfig& config, RenderFunction render, void* user)
{
    stop();
    if (!render)
        return OutputStatus::InitFailed;

    auto subsystem = std::make_unique<AudioSubsystem>(driver_);
    if (!subsystem->up())
        return OutputStatus::InitFailed;

    render_ = render;
    user_ = user;

    SDL_AudioSpec wanted{};
    wanted.freq = config.sampleRate > 0 ? config.sampleRate : 48000;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    // SDL counts its buffer in a 16-bit field.
    wanted.samples = static_cast<Uint16>(std::clamp(config.bufferFrames, 64, 32768));
    wanted.callback = &SdlOutput::callback;
    wanted.userdata = this;

    SDL_AudioSpec obtained{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(
        nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (device == 0)
        return OutputStatus::InitFailed;

    subsystem_ = std::move(subsystem);
    device_ = device;
    sampleRate_ = obtained.freq;
    latency_.store(obtained.samples);
    SDL_PauseAudioDevice(device_, 0);
    return OutputStatus::Ok;
}

void SdlOutput::stop() noexcept
{
    if (device_ != 0) {
        // Closing waits for SDL's audio thread, so no callback follows.
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
    latency_.store(0);
    subsystem_.reset();
}

} // namespace fmodex
