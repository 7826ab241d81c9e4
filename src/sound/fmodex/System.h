#pragma once

#include "Mixer.h"
#include "Recording.h"
#include "RenderSwitch.h"
#include "SoundData.h"
#include "SoundPreparation.h"
#include "fmod.h"
#include "fmod_tambrix.h"
#include "io/OutputKeeper.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace fmodex {

class TakeWriter;

// The main-thread half of one sound system: output choice, the sounds, the
// channel slots and their handles' generations. It alone decides which
// channel slot a start takes; the Mixer only follows its commands.
//
// Every public call first drains what the audio thread reported (drain()),
// so a channel that ended on its own is known as free before anything else.
class System
{
public:
    explicit System(std::uint64_t serial);
    ~System();

    System(const System&) = delete;
    System& operator=(const System&) = delete;

    std::uint64_t serial() const noexcept { return serial_; }

    // Takes what the audio thread reported, frees sounds it no longer reads
    // and sends commands that did not fit the queue before.
    void drain();

    FMOD_RESULT setOutput(int outputType);
    int output() const noexcept { return outputType_; }
    FMOD_RESULT setDSPBufferSize(unsigned int length, int count);
    void dspBufferSize(unsigned int& length, int& count) const noexcept;
    FMOD_RESULT init(int maxChannels);
    // Fades out whatever rings, waits (boundedly) until the audio thread has
    // mixed the fades into the output, and then shuts the output down.
    FMOD_RESULT close();
    bool initialised() const noexcept { return mixer_ != nullptr; }
    void softwareFormat(int& sampleRate, int& channels) const noexcept;
    int channelsPlaying() const noexcept;
    // The DSP clock: output frames mixed since init.
    FMOD_RESULT dspClock(std::uint64_t& clock) const noexcept;

    // The master volume, applied to the sum of every voice before the
    // limiter; 1.0 at init. Finite, from 0 to FMOD_TAMBRIX_MAX_MASTER_VOLUME.
    FMOD_RESULT setMasterVolume(float volume);
    float masterVolume() const noexcept { return masterVolume_; }

    // Changes of the output since the last call: the device was lost (the
    // system plays on silently), or it is back. Control thread.
    std::vector<OutputKeeper::Event> takeOutputEvents();

    // Called from FMOD_System_Update with each output event.
    void setCallback(FMOD_SYSTEM_CALLBACK callback) noexcept { callback_ = callback; }
    FMOD_SYSTEM_CALLBACK callback() const noexcept { return callback_; }

    // Commands set aside for an audio thread that could not take them.
    std::size_t waitingCommands() const noexcept { return overflow_.size(); }
    // The most that are ever kept; beyond it a command is dropped.
    static constexpr std::size_t kMaxWaitingCommands = 4 * Mixer::kCommandCapacity;

    // Offline rendering: chosen before init(), which then opens no output.
    FMOD_RESULT setOffline(int sampleRate);
    FMOD_RESULT renderOffline(float* out, int frames);

    FMOD_RESULT createSound(const char* path, FMOD_MODE mode, std::uint32_t& index, std::uint32_t& generation);
    // Sounds decoded ahead (beginSoundPreload) that createSound takes first.
    void setPrepared(std::map<PreloadFile, PreparedSound> prepared) { prepared_ = std::move(prepared); }
    void dropPrepared() { prepared_.clear(); }
    bool validSound(std::uint32_t index, std::uint32_t generation) const noexcept;
    FMOD_RESULT releaseSound(std::uint32_t index);
    // As releaseSound, but the voices that play it play on; its memory goes
    // once the audio thread has reported the last of them ended.
    FMOD_RESULT retireSound(std::uint32_t index);
    const SoundData& sound(std::uint32_t index) const noexcept { return *sounds_[index].data; }

    // channelIndex: FMOD_CHANNEL_FREE, FMOD_CHANNEL_REUSE or a slot number.
    // reuseIndex/reuseGeneration: the channel handle passed in (valid or not).
    FMOD_RESULT playSound(int channelIndex, std::uint32_t soundIndex, bool paused, bool haveReuse,
                          std::uint32_t reuseIndex, std::uint32_t reuseGeneration, std::uint32_t& index,
                          std::uint32_t& generation);

    bool validChannel(std::uint32_t index, std::uint32_t generation) const noexcept;
    void stop(std::uint32_t channel);
    // As stop(), the voice fading out over `milliseconds` (0 or more).
    void stopWithFade(std::uint32_t channel, float milliseconds);
    void setPaused(std::uint32_t channel, bool paused);
    void setVolume(std::uint32_t channel, float volume);
    void setPan(std::uint32_t channel, float pan);
    void setFrequency(std::uint32_t channel, float frequency);
    bool paused(std::uint32_t channel) const noexcept { return channels_[channel].paused; }
    float volume(std::uint32_t channel) const noexcept { return channels_[channel].volume; }
    float pan(std::uint32_t channel) const noexcept { return channels_[channel].pan; }
    float frequency(std::uint32_t channel) const noexcept { return channels_[channel].frequency; }
    // A take of the master mix; see Recording.h.
    FMOD_RESULT startRecording(const char* path, RecordFormat format, std::string& error);
    FMOD_RESULT stopRecording(TakeReport& report);
    std::vector<TakeReport> takeEndedTakes();
    std::uint64_t recordingDroppedBlocks() const noexcept;

    // A start or end on a frame of the DSP clock (0 for none).
    FMOD_RESULT setDelay(std::uint32_t channel, FMOD_DELAYTYPE type, std::uint64_t clock);
    FMOD_RESULT delay(std::uint32_t channel, FMOD_DELAYTYPE type, std::uint64_t& clock) const noexcept;
    // A start on a beat of the beat clock (grid 0: none); see fmod_tambrix.h.
    FMOD_RESULT setStartBeat(std::uint32_t channel, double beat, double grid);

    // The clock the audio thread reads the beats from; returns once it no
    // longer calls the one before.
    FMOD_RESULT setBeatClock(FMOD_TAMBRIX_BEATCLOCK_CALLBACK callback, void* userData);
    // Frames from handing a frame to the output until it is heard.
    unsigned int outputLatency() const noexcept;

    // The end callback and user data of a channel's current start; a new
    // start begins without either.
    void setEndCallback(std::uint32_t channel, FMOD_CHANNEL_CALLBACK callback) noexcept
    {
        channels_[channel].endCallback = callback;
    }
    void setUserData(std::uint32_t channel, void* userData) noexcept { channels_[channel].userData = userData; }
    void* userData(std::uint32_t channel) const noexcept { return channels_[channel].userData; }

    // A start that has ended while it had an end callback, for
    // FMOD_System_Update to report.
    struct EndedStart
    {
        std::uint32_t index = 0;
        std::uint32_t generation = 0;
        FMOD_CHANNEL_CALLBACK callback = nullptr;
        void* userData = nullptr;
    };
    // Takes the ends noted since the last call, oldest first. Only starts
    // that had a callback are noted, so a system nobody asks costs nothing.
    std::vector<EndedStart> takeEndedStarts();

private:
    struct SoundSlot
    {
        std::unique_ptr<SoundData> data; // null when the slot is free
        std::uint32_t generation = 0;
    };

    // The sound of a voice whose sound was retired while it played.
    static constexpr std::uint32_t kNoSound = 0xFFFFFFFFu;

    struct ChannelSlot
    {
        bool busy = false;
        std::uint32_t generation = 0;
        std::uint32_t startId = 0;
        std::uint64_t startOrder = 0; // for taking over the oldest start
        std::uint32_t soundIndex = 0;
        bool paused = false;
        float volume = 1.0f;
        float pan = 0.0f;
        float frequency = 0.0f;
        FMOD_CHANNEL_CALLBACK endCallback = nullptr;
        void* userData = nullptr;
        std::uint64_t startAt = 0, endAt = 0; // DSP clock; 0 when not set
    };

    std::uint32_t nextGeneration() noexcept;
    // False when the command was dropped: no audio thread will read it.
    bool send(const MixerCommand& command);
    void freeChannel(std::uint32_t channel);
    void noteEnd(const ChannelSlot& slot, std::uint32_t channel);
    int takeChannel(int channelIndex, bool haveReuse, std::uint32_t reuseIndex, std::uint32_t reuseGeneration,
                    bool& keepGeneration);
    MixerCommand command(MixerCommand::Type type, std::uint32_t channel) const noexcept;
    void freeReleasedSounds();
    // Gives the slot back; its data goes among the released sounds.
    void freeSoundSlot(std::uint32_t index);

    std::uint64_t serial_;
    int outputType_ = FMOD_OUTPUTTYPE_AUTODETECT;
    unsigned int blockFrames_ = 1024;
    int bufferCount_ = 4;
    bool offline_ = false;
    int sampleRate_ = 48000;

    void fadeOutEverything();
    void followOutputRate();
    bool audioThread() const noexcept { return output_ && output_->renders(); }

    void openOutput(FMOD_RESULT& result);
    void parkOutput();

    std::unique_ptr<Mixer> mixer_;
    // Declared before the output, which pulls through it, so it outlives it.
    std::unique_ptr<RenderSwitch> renderSwitch_;
    std::unique_ptr<OutputKeeper> output_; // pulls audio from mixer_ on its own thread
    bool deviceOpened_ = false;            // the device asked for opened (not the silent stand-in)
    float masterVolume_ = 1.0f;
    FMOD_SYSTEM_CALLBACK callback_ = nullptr;
    std::uint32_t stopAllCount_ = 0;
    std::uint32_t beatClockCount_ = 0;

    std::vector<SoundSlot> sounds_;
    std::vector<std::uint32_t> freeSounds_;
    std::map<PreloadFile, PreparedSound> prepared_;
    std::vector<std::unique_ptr<SoundData>> releasedSounds_; // waiting for audioRefs == 0

    std::vector<ChannelSlot> channels_;
    std::vector<std::uint32_t> freeChannels_;
    int busyChannels_ = 0;

    std::uint32_t generationCounter_ = 0;
    std::uint32_t startCounter_ = 0;
    std::uint64_t startOrder_ = 0;

    std::vector<EndedStart> ended_;

    // Commands that found the queue full, sent in order before any newer one.
    std::deque<MixerCommand> overflow_;

    void endTake(const char* reason);
    std::unique_ptr<TakeWriter> take_;
    std::uint32_t takeCount_ = 0;
    std::vector<TakeReport> endedTakes_;
};

} // namespace fmodex
