#include "System.h"

#include "Handle.h"
#include "IoTranslation.h"
#include "OutputPark.h"
#include "TakeWriter.h"
#include "fmod_tambrix.h"
#include "io/Decoder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

namespace fmodex {

namespace {

// The decoder knows nothing of the interface's header, so it keeps its own
// copy of the limit that header announces.
static_assert(kMaxDecodedBytes == FMOD_TAMBRIX_MAX_DECODED_BYTES, "the decoder's limit is the announced one");

// How long a control call may wait for the audio thread to make room in a
// full command queue before it sets the command aside (sent at the next
// call). Long enough for several device periods, short enough that the
// control thread never hangs on a stalled device.
constexpr auto kQueueWait = std::chrono::milliseconds(200);

// How long a close waits for the audio thread to mix the fades of what still
// rings: two device buffers, for the one being played and the next, which
// holds the fade, and kExtraFadeWait more for a device whose own period is
// longer (a JACK server may run 2048 frames); never more than kMaxFadeWait,
// so that a stalled device (or a huge buffer) cannot hold up the end of the
// server, which must come well within a second of a Ctrl+C.
constexpr auto kExtraFadeWait = std::chrono::milliseconds(100);
constexpr auto kMaxFadeWait = std::chrono::milliseconds(500);

// The rate a system asks its output for; the device may run at another.
constexpr int kAskedSampleRate = 48000;

// How long a close waits for the audio thread to leave the mixer before the
// output is parked; one that takes longer hangs, and its output is closed.
constexpr auto kRetargetWait = std::chrono::milliseconds(200);

// The delays a channel keeps are the two on the DSP clock; an end some
// milliseconds after the sound and a pause on a frame are not offered.
FMOD_RESULT checkDelayType(FMOD_DELAYTYPE type) noexcept
{
    switch (type) {
    case FMOD_DELAYTYPE_DSPCLOCK_START:
    case FMOD_DELAYTYPE_DSPCLOCK_END:
        return FMOD_OK;
    case FMOD_DELAYTYPE_END_MS:
    case FMOD_DELAYTYPE_DSPCLOCK_PAUSE:
        return FMOD_ERR_UNSUPPORTED;
    default:
        return FMOD_ERR_INVALID_PARAM;
    }
}

} // namespace

System::System(std::uint64_t serial)
    : serial_(serial)
{ }

System::~System()
{
    close();
}

std::uint32_t System::nextGeneration() noexcept
{
    generationCounter_ = (generationCounter_ + 1) & handle::kGenerationMask;
    if (generationCounter_ == 0)
        generationCounter_ = 1;
    return generationCounter_;
}

FMOD_RESULT System::setOutput(int outputType)
{
    if (initialised())
        return FMOD_ERR_INITIALIZED;
    const std::optional<OutputType> type = outputTypeFor(outputType);
    if (outputType != FMOD_OUTPUTTYPE_AUTODETECT && outputType != FMOD_OUTPUTTYPE_NOSOUND &&
        (!type || !outputTypeAvailable(*type)))
        return FMOD_ERR_PLUGIN_MISSING; // the choice made before stays
    outputType_ = outputType;
    return FMOD_OK;
}

FMOD_RESULT System::setDSPBufferSize(unsigned int length, int count)
{
    // The mixer's block buffers are allocated once in init(), so the sizes
    // are settled before it.
    if (initialised())
        return FMOD_ERR_INITIALIZED;
    if (length == 0 || count <= 0 || length > 65536 || count > 1024)
        return FMOD_ERR_INVALID_PARAM;
    blockFrames_ = length;
    bufferCount_ = count;
    return FMOD_OK;
}

void System::dspBufferSize(unsigned int& length, int& count) const noexcept
{
    length = blockFrames_;
    count = bufferCount_;
}

FMOD_RESULT System::setOffline(int sampleRate)
{
    if (initialised())
        return FMOD_ERR_INITIALIZED;
    if (sampleRate < 8000 || sampleRate > 384000)
        return FMOD_ERR_INVALID_PARAM;
    offline_ = true;
    outputType_ = FMOD_OUTPUTTYPE_NOSOUND;
    sampleRate_ = sampleRate;
    return FMOD_OK;
}

FMOD_RESULT System::init(int maxChannels)
{
    if (initialised())
        return FMOD_ERR_INITIALIZED;
    if (maxChannels < 1 || maxChannels > FMOD_TAMBRIX_MAX_CHANNELS)
        return FMOD_ERR_INVALID_PARAM;

    if (!offline_)
        sampleRate_ = kAskedSampleRate;
    mixer_ = std::make_unique<Mixer>(maxChannels, static_cast<int>(blockFrames_), sampleRate_);
    channels_.assign(static_cast<std::size_t>(maxChannels), ChannelSlot{});
    freeChannels_.clear();
    // Lowest slot first, so a quiet system reuses the same few slots.
    for (int c = maxChannels - 1; c >= 0; --c)
        freeChannels_.push_back(static_cast<std::uint32_t>(c));
    busyChannels_ = 0;
    if (offline_)
        return FMOD_OK;

    FMOD_RESULT result = FMOD_OK;
    openOutput(result);
    if (result != FMOD_OK)
        outputType_ = FMOD_OUTPUTTYPE_NOSOUND;
    masterVolume_ = 1.0f;
    if (audioThread())
        followOutputRate();
    return result;
}

void System::openOutput(FMOD_RESULT& result)
{
    const int bufferFrames = static_cast<int>(blockFrames_) * bufferCount_;
    // The output the system before this one left open, when it is the same
    // one with the same buffers: it goes on playing, now this mixer.
    ParkedOutput parked = outputPark().take(outputType_, sampleRate_, static_cast<int>(blockFrames_), bufferFrames);
    if (parked.keeper) {
        renderSwitch_ = std::move(parked.renderSwitch);
        output_ = std::move(parked.keeper);
        renderSwitch_->retarget(mixer_.get(), kRetargetWait);
        deviceOpened_ = true;
        result = FMOD_OK;
        return;
    }

    OutputConfig config;
    config.sampleRate = sampleRate_;
    config.blockFrames = static_cast<int>(blockFrames_);
    config.bufferFrames = bufferFrames;
    config.planarRender = &RenderSwitch::renderPlanar;
    renderSwitch_ = std::make_unique<RenderSwitch>(&Mixer::renderCallback, &Mixer::renderPlanarCallback);
    renderSwitch_->retarget(mixer_.get(), kRetargetWait); // nothing renders yet
    // setOutput took only numbers that name an output.
    output_ = std::make_unique<OutputKeeper>(outputTypeFor(outputType_).value_or(OutputType::NoSound), config,
                                             &RenderSwitch::render, renderSwitch_.get());
    result = resultOf(output_->start());
    deviceOpened_ = result == FMOD_OK;
}

void System::parkOutput()
{
    // Only a device that opened and is there now is worth keeping: the next
    // system would otherwise get the silent stand-in without being told.
    // The mixer goes with this system, so the output plays silence from the
    // moment no render call reads it any more.
    if (deviceOpened_ && output_->renders() && !output_->deviceLost() &&
        renderSwitch_->retarget(nullptr, kRetargetWait)) {
        ParkedOutput parked;
        parked.outputType = outputType_;
        parked.sampleRate = kAskedSampleRate;
        parked.blockFrames = static_cast<int>(blockFrames_);
        parked.bufferFrames = static_cast<int>(blockFrames_) * bufferCount_;
        parked.renderSwitch = std::move(renderSwitch_);
        parked.keeper = std::move(output_);
        outputPark().park(std::move(parked));
        return;
    }
    // Once stop() returns no render call runs or will run.
    output_->stop();
}

void System::followOutputRate()
{
    // The device may run at another rate than asked for (and one that came
    // back at another rate than the one lost): the mixer converts to it.
    const int rate = output_->sampleRate();
    if (rate <= 0 || rate == sampleRate_)
        return;
    sampleRate_ = rate;
    MixerCommand command;
    command.type = MixerCommand::SetOutputRate;
    command.frequency = static_cast<float>(sampleRate_);
    send(command);
}

FMOD_RESULT System::close()
{
    if (!initialised())
        return FMOD_OK;
    fadeOutEverything();
    // After the fades, so the take ends as the output did.
    endTake("");
    // Kept open for the next system, or stopped: either way no render call
    // reads this system's mixer from here on, so everything the audio
    // thread used can go.
    if (output_)
        parkOutput();
    output_.reset();
    renderSwitch_.reset();
    deviceOpened_ = false;
    overflow_.clear();
    mixer_.reset();
    sounds_.clear();
    freeSounds_.clear();
    prepared_.clear();
    releasedSounds_.clear();
    ended_.clear();
    channels_.clear();
    freeChannels_.clear();
    busyChannels_ = 0;
    return FMOD_OK;
}

void System::fadeOutEverything()
{
    // A preset switch, a restart and the end of the server all close the
    // system: what still rings fades out as a stop would, instead of being
    // cut off mid-wave with a click.
    if (!audioThread())
        return;
    MixerCommand command;
    command.type = MixerCommand::StopAll;
    command.startId = ++stopAllCount_;
    if (command.startId == 0)
        command.startId = ++stopAllCount_;
    send(command);
    // A few blocks at most on a live output; a device that stalls or has
    // gone gets no more than the bound.
    using Clock = std::chrono::steady_clock;
    const double buffers = 2.0 * (static_cast<double>(blockFrames_) * (bufferCount_ + 1)) / sampleRate_;
    const auto wait =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(buffers) + kExtraFadeWait);
    const auto deadline = Clock::now() + std::min<Clock::duration>(wait, kMaxFadeWait);
    while (mixer_->silentAfter() != command.startId && audioThread() && Clock::now() < deadline) {
        drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

FMOD_RESULT System::setMasterVolume(float volume)
{
    if (!initialised())
        return FMOD_ERR_UNINITIALIZED;
    if (!(volume >= 0.0f) || volume > FMOD_TAMBRIX_MAX_MASTER_VOLUME)
        return FMOD_ERR_INVALID_PARAM;
    masterVolume_ = volume;
    MixerCommand command;
    command.type = MixerCommand::SetMasterVolume;
    command.volume = volume;
    send(command);
    return FMOD_OK;
}

std::vector<OutputKeeper::Event> System::takeOutputEvents()
{
    if (!output_)
        return {};
    std::vector<OutputKeeper::Event> events = output_->takeEvents();
    if (!events.empty())
        followOutputRate();
    // What comes after a loss is nobody's performance: the take ends there.
    if (std::find(events.begin(), events.end(), OutputKeeper::Event::Lost) != events.end())
        endTake("the audio output was lost");
    return events;
}

void System::softwareFormat(int& sampleRate, int& channels) const noexcept
{
    sampleRate = sampleRate_;
    channels = 2;
}

int System::channelsPlaying() const noexcept
{
    return busyChannels_;
}

FMOD_RESULT System::dspClock(std::uint64_t& clock) const noexcept
{
    if (!mixer_)
        return FMOD_ERR_UNINITIALIZED;
    clock = mixer_->clock();
    return FMOD_OK;
}

void System::drain()
{
    if (!mixer_)
        return;
    MixerEvent event;
    while (mixer_->events().pop(event)) {
        // A restarted start's tail reports only when its fade is done, so its
        // sound is kept until then; the report names no channel.
        if (event.sound)
            --event.sound->audioRefs;
        if (event.channel >= 0 && event.channel < static_cast<int>(channels_.size())) {
            ChannelSlot& slot = channels_[static_cast<std::size_t>(event.channel)];
            // Only the start that ended frees the slot; a report for an
            // earlier start of a reused slot changes nothing.
            if (slot.busy && slot.startId == event.startId)
                freeChannel(static_cast<std::uint32_t>(event.channel));
        }
    }
    freeReleasedSounds();
    // JACK's latency changes with the connections of the ports.
    mixer_->setOutputLatency(outputLatency());

    // At most one queue's worth per drain: that bounds how many starts the
    // audio thread can take between two drains, which the event queue's size
    // relies on.
    std::size_t budget = mixer_->commands().capacity();
    while (!overflow_.empty() && budget-- > 0 && mixer_->commands().push(overflow_.front()))
        overflow_.pop_front();
}

void System::freeReleasedSounds()
{
    releasedSounds_.erase(std::remove_if(releasedSounds_.begin(), releasedSounds_.end(),
                                         [](const std::unique_ptr<SoundData>& s) { return s->audioRefs == 0; }),
                          releasedSounds_.end());
}

bool System::send(const MixerCommand& command)
{
    // With no audio thread at all (not even the silent one could start) and
    // no offline rendering, nothing will ever read a command: keeping them
    // would only grow memory with every press.
    if (!offline_ && !audioThread())
        return false;
    if (overflow_.empty()) {
        if (mixer_->commands().push(command))
            return true;
        if (audioThread()) {
            const auto deadline = std::chrono::steady_clock::now() + kQueueWait;
            while (std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::microseconds(500));
                if (mixer_->commands().push(command))
                    return true;
            }
        }
    }
    // Kept, not dropped: a Stop in particular must arrive. But only up to a
    // bound, so that an audio thread that has stopped for good (a device
    // that hangs) cannot make the server grow without end.
    if (overflow_.size() >= kMaxWaitingCommands)
        return false;
    overflow_.push_back(command);
    return true;
}

MixerCommand System::command(MixerCommand::Type type, std::uint32_t channel) const noexcept
{
    MixerCommand c;
    c.type = type;
    c.channel = static_cast<int>(channel);
    c.startId = channels_[channel].startId;
    return c;
}

FMOD_RESULT System::renderOffline(float* out, int frames)
{
    if (!offline_ || !mixer_)
        return FMOD_ERR_UNINITIALIZED;
    if (!out || frames < 0)
        return FMOD_ERR_INVALID_PARAM;
    // Block by block, draining in between, as a running output and a busy
    // control thread would.
    while (frames > 0) {
        drain();
        const int n = std::min(frames, mixer_->blockFrames());
        mixer_->render(out, n);
        out += 2 * n;
        frames -= n;
    }
    return FMOD_OK;
}

FMOD_RESULT System::createSound(const char* path, FMOD_MODE mode, std::uint32_t& index, std::uint32_t& generation)
{
    if (!initialised())
        return FMOD_ERR_UNINITIALIZED;
    std::unique_ptr<SoundData> data;
    const auto prepared = prepared_.find(PreloadFile{path, mode});
    if (prepared != prepared_.end()) {
        const FMOD_RESULT result = prepared->second.result;
        data = std::move(prepared->second.data);
        prepared_.erase(prepared);
        if (result != FMOD_OK)
            return result;
    } else {
        DecodedAudio audio;
        FMOD_RESULT result = resultOf(decodeFile(path, audio));
        if (result != FMOD_OK)
            return result;
        result = makeSoundData(audio, mode, data);
        if (result != FMOD_OK)
            return result;
    }

    if (freeSounds_.empty()) {
        if (sounds_.size() > handle::kIndexMask)
            return FMOD_ERR_MEMORY;
        freeSounds_.push_back(static_cast<std::uint32_t>(sounds_.size()));
        sounds_.emplace_back();
    }
    index = freeSounds_.back();
    freeSounds_.pop_back();
    SoundSlot& slot = sounds_[index];
    slot.data = std::move(data);
    slot.generation = nextGeneration();
    generation = slot.generation;
    return FMOD_OK;
}

bool System::validSound(std::uint32_t index, std::uint32_t generation) const noexcept
{
    return index < sounds_.size() && sounds_[index].data && sounds_[index].generation == generation;
}

void System::freeSoundSlot(std::uint32_t index)
{
    // The data waits among the released sounds until no voice reads it.
    SoundSlot& slot = sounds_[index];
    releasedSounds_.push_back(std::move(slot.data));
    slot.generation = 0;
    freeSounds_.push_back(index);
    freeReleasedSounds();
}

FMOD_RESULT System::releaseSound(std::uint32_t index)
{
    // A released sound stops wherever it plays.
    for (std::uint32_t c = 0; c < channels_.size(); ++c)
        if (channels_[c].busy && channels_[c].soundIndex == index)
            stop(c);
    freeSoundSlot(index);
    return FMOD_OK;
}

FMOD_RESULT System::retireSound(std::uint32_t index)
{
    // The voices keep their sound's data through its audio reference; their
    // slot no longer names it, so a sound created later in the same slot and
    // then released does not stop them.
    for (ChannelSlot& channel : channels_)
        if (channel.busy && channel.soundIndex == index)
            channel.soundIndex = kNoSound;
    freeSoundSlot(index);
    return FMOD_OK;
}

bool System::validChannel(std::uint32_t index, std::uint32_t generation) const noexcept
{
    return index < channels_.size() && channels_[index].busy && channels_[index].generation == generation;
}

void System::noteEnd(const ChannelSlot& slot, std::uint32_t channel)
{
    if (slot.endCallback)
        ended_.push_back(EndedStart{channel, slot.generation, slot.endCallback, slot.userData});
}

std::vector<System::EndedStart> System::takeEndedStarts()
{
    std::vector<EndedStart> ended;
    ended.swap(ended_);
    return ended;
}

void System::freeChannel(std::uint32_t channel)
{
    ChannelSlot& slot = channels_[channel];
    // Every way a start ends (its end reached, a stop, a takeover) comes here.
    noteEnd(slot, channel);
    slot.endCallback = nullptr;
    slot.userData = nullptr;
    slot.busy = false;
    slot.generation = 0; // every handle of the slot is now stale
    freeChannels_.push_back(channel);
    --busyChannels_;
}

int System::takeChannel(int channelIndex, bool haveReuse, std::uint32_t reuseIndex, std::uint32_t reuseGeneration,
                        bool& keepGeneration)
{
    keepGeneration = false;
    if (channelIndex == FMOD_CHANNEL_REUSE && haveReuse && validChannel(reuseIndex, reuseGeneration)) {
        keepGeneration = true;
        return static_cast<int>(reuseIndex);
    }
    if (channelIndex >= 0) {
        if (channelIndex >= static_cast<int>(channels_.size()))
            return -1;
        if (channels_[static_cast<std::size_t>(channelIndex)].busy)
            freeChannel(static_cast<std::uint32_t>(channelIndex));
    } else if (freeChannels_.empty()) {
        // All busy: take over the start that has been going longest.
        std::uint32_t oldest = 0;
        for (std::uint32_t c = 1; c < channels_.size(); ++c)
            if (channels_[c].startOrder < channels_[oldest].startOrder)
                oldest = c;
        freeChannel(oldest);
    }
    const auto it = channelIndex >= 0 ? std::find(freeChannels_.begin(), freeChannels_.end(),
                                                  static_cast<std::uint32_t>(channelIndex))
                                      : freeChannels_.end() - 1;
    const std::uint32_t channel = *it;
    freeChannels_.erase(it);
    return static_cast<int>(channel);
}

FMOD_RESULT System::playSound(int channelIndex, std::uint32_t soundIndex, bool paused, bool haveReuse,
                              std::uint32_t reuseIndex, std::uint32_t reuseGeneration, std::uint32_t& index,
                              std::uint32_t& generation)
{
    if (channelIndex < FMOD_CHANNEL_REUSE)
        return FMOD_ERR_INVALID_PARAM;
    bool keepGeneration = false;
    const int taken = takeChannel(channelIndex, haveReuse, reuseIndex, reuseGeneration, keepGeneration);
    if (taken < 0)
        return FMOD_ERR_INVALID_PARAM;
    const std::uint32_t channel = static_cast<std::uint32_t>(taken);
    ChannelSlot& slot = channels_[channel];
    if (!keepGeneration) {
        slot.generation = nextGeneration();
        slot.busy = true;
        ++busyChannels_;
    } else {
        noteEnd(slot, channel); // the start that was reused ends here
    }
    slot.endCallback = nullptr;
    slot.userData = nullptr;
    SoundData& data = *sounds_[soundIndex].data;
    slot.startId = ++startCounter_;
    slot.startOrder = ++startOrder_;
    slot.soundIndex = soundIndex;
    slot.paused = paused;
    slot.volume = 1.0f;
    slot.pan = 0.0f;
    slot.frequency = static_cast<float>(data.sampleRate);
    slot.startAt = slot.endAt = 0;

    MixerCommand start = command(MixerCommand::Start, channel);
    start.sound = &data;
    start.paused = paused;
    start.volume = slot.volume;
    start.pan = slot.pan;
    start.frequency = slot.frequency;
    // Given back by the event that ends this start; a start that no audio
    // thread will see never holds the sound.
    if (send(start))
        ++data.audioRefs;

    index = channel;
    generation = slot.generation;
    return FMOD_OK;
}

void System::stop(std::uint32_t channel)
{
    send(command(MixerCommand::Stop, channel));
    freeChannel(channel);
}

void System::stopWithFade(std::uint32_t channel, float milliseconds)
{
    // In milliseconds: the audio thread counts the frames at the rate it
    // mixes at when the fade begins.
    MixerCommand c = command(MixerCommand::StopFade, channel);
    c.frequency = milliseconds;
    send(c);
    freeChannel(channel);
}

void System::setPaused(std::uint32_t channel, bool paused)
{
    channels_[channel].paused = paused;
    MixerCommand c = command(MixerCommand::SetPaused, channel);
    c.paused = paused;
    send(c);
}

void System::setVolume(std::uint32_t channel, float volume)
{
    channels_[channel].volume = std::max(0.0f, std::min(1.0f, volume));
    MixerCommand c = command(MixerCommand::SetVolume, channel);
    c.volume = channels_[channel].volume;
    send(c);
}

void System::setPan(std::uint32_t channel, float pan)
{
    channels_[channel].pan = std::max(-1.0f, std::min(1.0f, pan));
    MixerCommand c = command(MixerCommand::SetPan, channel);
    c.pan = channels_[channel].pan;
    send(c);
}

void System::setFrequency(std::uint32_t channel, float frequency)
{
    channels_[channel].frequency = frequency;
    MixerCommand c = command(MixerCommand::SetFrequency, channel);
    c.frequency = frequency;
    send(c);
}

FMOD_RESULT System::startRecording(const char* path, RecordFormat format, std::string& error)
{
    if (!mixer_)
        return FMOD_ERR_UNINITIALIZED;
    if (take_)
        return FMOD_ERR_BADCOMMAND;
    if (++takeCount_ == 0)
        ++takeCount_;
    take_ = TakeWriter::start(mixer_->recordTap(), takeCount_, path, format, sampleRate_, error);
    return take_ ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

FMOD_RESULT System::stopRecording(TakeReport& report)
{
    if (!take_)
        return FMOD_ERR_BADCOMMAND;
    report = take_->finish(audioThread());
    take_.reset();
    return FMOD_OK;
}

void System::endTake(const char* reason)
{
    if (!take_)
        return;
    TakeReport report = take_->finish(audioThread());
    take_.reset();
    if (report.error.empty())
        report.error = reason;
    endedTakes_.push_back(std::move(report));
}

std::uint64_t System::recordingDroppedBlocks() const noexcept
{
    return take_ ? take_->droppedBlocks() : 0;
}

std::vector<TakeReport> System::takeEndedTakes()
{
    // A take whose file could not be written to ends now, with what it holds.
    if (take_ && take_->failed())
        endTake("");
    std::vector<TakeReport> ended;
    ended.swap(endedTakes_);
    return ended;
}

FMOD_RESULT System::setDelay(std::uint32_t channel, FMOD_DELAYTYPE type, std::uint64_t clock)
{
    const FMOD_RESULT known = checkDelayType(type);
    if (known != FMOD_OK)
        return known;
    const bool start = type == FMOD_DELAYTYPE_DSPCLOCK_START;
    (start ? channels_[channel].startAt : channels_[channel].endAt) = clock;
    // In the queue behind the start and before an unpause that follows, so
    // the audio thread knows the frame before the voice may sound.
    MixerCommand c = command(start ? MixerCommand::StartAt : MixerCommand::EndAt, channel);
    c.clock = clock;
    send(c);
    return FMOD_OK;
}

FMOD_RESULT System::setStartBeat(std::uint32_t channel, double beat, double grid)
{
    if (!std::isfinite(beat) || !std::isfinite(grid) || grid < 0.0)
        return FMOD_ERR_INVALID_PARAM;
    MixerCommand c = command(MixerCommand::StartBeat, channel);
    c.beat = beat;
    c.grid = grid;
    send(c);
    return FMOD_OK;
}

FMOD_RESULT System::setBeatClock(FMOD_TAMBRIX_BEATCLOCK_CALLBACK callback, void* userData)
{
    if (!mixer_)
        return FMOD_ERR_UNINITIALIZED;
    if (++beatClockCount_ == 0)
        ++beatClockCount_;
    MixerCommand c;
    c.type = MixerCommand::SetBeatClock;
    c.startId = beatClockCount_;
    c.beatClock = callback;
    c.beatClockUser = userData;
    // Offline, the mixer renders on this thread, between calls: it takes the
    // command before it mixes again. Without any audio thread nothing calls.
    if (!send(c) || offline_)
        return FMOD_OK;
    const auto deadline = std::chrono::steady_clock::now() + kRetargetWait;
    while (mixer_->beatClockSeen() != beatClockCount_ && audioThread()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return FMOD_ERR_INTERNAL;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        drain();
    }
    return FMOD_OK;
}

unsigned int System::outputLatency() const noexcept
{
    return output_ && !offline_ ? output_->latencyFrames() : 0;
}

FMOD_RESULT System::delay(std::uint32_t channel, FMOD_DELAYTYPE type, std::uint64_t& clock) const noexcept
{
    const FMOD_RESULT known = checkDelayType(type);
    if (known == FMOD_OK)
        clock = type == FMOD_DELAYTYPE_DSPCLOCK_START ? channels_[channel].startAt : channels_[channel].endAt;
    return known;
}

} // namespace fmodex
