#pragma once

#include "MixKernels.h"
#include "MixerMessages.h"
#include "PeakLimiter.h"
#include "RecordTap.h"
#include "SpscQueue.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace fmodex {

// The audio-thread half of a system: one voice per channel slot, mixed in
// blocks of a fixed number of frames into 32-bit float stereo.
//
// The main thread owns the Mixer object but, once audio runs, touches only the
// two queues: commands() to send, events() to receive, and the clock and the
// record tap, which are made for it. Everything else is used by the thread
// that calls render(), which never locks, allocates, frees or does I/O.
// Commands take effect at block boundaries; only a start or an end set on a
// frame of the DSP clock lands inside a block, on that frame.
//
// A slot that is restarted while its voice is heard (reused, or taken over
// when all are busy) would cut the old sound off mid-wave. Instead the old
// voice moves to a tail: a voice of a small fixed pool that belongs to no
// channel and fades out over kFadeFrames, while the new start plays from its
// first frame at once. The tail keeps the old start's end report until it is
// done, so the main thread keeps the sound's memory alive until then.
//
// The voices are summed on the master bus, which applies the master volume
// and a peak limiter (PeakLimiter) before the block is handed out, and to the
// record tap.
class Mixer
{
public:
    // Capacity of the command queue; the event queue is sized from it so that
    // the audio thread can always report every voice that ends.
    static constexpr int kCommandCapacity = 8192;
    // Frames over which a stopped or paused voice fades out, so it does not
    // end in a click. A stop (and a tail) fades over this many frames even
    // across blocks shorter than it; a pause over at most one block. A stop
    // with a fade of its own (StopFade) fades over that many frames instead.
    static constexpr int kFadeFrames = 64;
    // Tails that can fade at the same time. A tail lives kFadeFrames (one
    // block unless blocks are shorter), so this bounds the heard restarts
    // within that time that fade; beyond it a restart cuts the old sound
    // off as a plain restart would.
    static constexpr int kTailVoices = 128;

    Mixer(int maxVoices, int blockFrames, int sampleRate);

    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    SpscQueue<MixerCommand>& commands() noexcept { return commands_; }
    SpscQueue<MixerEvent>& events() noexcept { return events_; }

    // Fills `frames` frames of interleaved stereo. Audio thread (or the main
    // thread in offline rendering, where no other thread renders).
    void render(float* out, int frames) noexcept;

    // The same into separate left and right buffers. Whole blocks are mixed
    // straight into them; only a request that does not start and end on a
    // block boundary is copied out of the mixer's own block.
    void renderPlanar(float* left, float* right, int frames) noexcept;

    // The two, in the form the outputs call.
    static void renderCallback(void* user, float* out, int frames) noexcept;
    static void renderPlanarCallback(void* user, float* left, float* right, int frames) noexcept;

    int blockFrames() const noexcept { return blockFrames_; }

    // The number of the last StopAll request after which a whole block with
    // no voice and no tail left has been handed out: from then on everything
    // that was ringing has faded out into the output. Any thread.
    std::uint32_t silentAfter() const noexcept { return silentAfter_.load(std::memory_order_acquire); }

    // The DSP clock: frames mixed since the mixer was made, which is also the
    // clock of the first frame of the next block. A start or end set for it
    // (or later) lands on its frame if it reaches the queue before that
    // block is mixed. Any thread.
    std::uint64_t clock() const noexcept { return clockOut_.load(std::memory_order_acquire); }

    // Every block of the master bus, as handed out, for a recording.
    RecordTap& recordTap() noexcept { return recordTap_; }

    // The number of the last SetBeatClock taken: from then on the clock set
    // before it is no longer called. Any thread.
    std::uint32_t beatClockSeen() const noexcept { return beatClockSeen_.load(std::memory_order_acquire); }

    // The output's latency in frames, told to the beat clock. Any thread.
    void setOutputLatency(unsigned int frames) noexcept { latency_.store(frames, std::memory_order_relaxed); }

private:
    // Where a voice is in its life. Playing and Stopping voices are mixed;
    // a Finished one is reported and becomes Idle in the block it finished.
    enum class VoiceState : std::uint8_t {
        Idle,     // no start on this slot
        Playing,  // sounding (or held by a pause or rate 0)
        Stopping, // fading out after a stop, or a tail of a restarted voice
        Finished, // nothing more to mix: to be reported and freed
    };

    struct Voice
    {
        SoundData* sound = nullptr;
        std::uint32_t startId = 0;
        std::int64_t pos = 0;       // 32.32 fixed point, in source frames
        std::int64_t baseStep = 0;  // from the frequency; sign = direction asked for
        int bounce = 1;             // -1 while a ping-pong loop runs against baseStep
        int fadeLeft = kFadeFrames; // frames of a stop's fade still to mix
        float frequency = 0, volume = 1, pan = 0;
        float targetL = 0, targetR = 0; // gains the settings ask for
        float gainL = 0, gainR = 0;     // gains reached at the end of the last block
        VoiceState state = VoiceState::Idle;
        // Not part of the state: a pause is a setting that comes and goes in
        // any state but Idle, and a paused voice can be stopped.
        bool paused = false;
        bool advanced = false; // has moved from its start position
        // A start or end on a given frame (DSP clock, 0 for none). Only a
        // voice with either set takes the slower path through mixDelayed.
        bool delayed = false;
        std::uint64_t startAt = 0;
        std::uint64_t endAt = 0;
        // A start on a beat of the beat clock, on a grid of startGrid beats.
        bool beatWait = false;
        double startBeat = 0.0;
        double startGrid = 0.0;
    };

    void processCommands() noexcept;
    void startVoice(int channel, const MixerCommand& command) noexcept;
    bool keepAsTail(const Voice& voice) noexcept;
    void mixTails() noexcept;
    void endVoice(Voice& voice, int channel) noexcept;
    void postEvent(const MixerEvent& event) noexcept;
    void flushLateEvents() noexcept;
    void updateStep(Voice& voice) noexcept;
    static void updateTargets(Voice& voice) noexcept;
    void mixBlock(float* left, float* right) noexcept;
    void blockHandedOut() noexcept;
    // What one block does to a voice's gains: the gains it reaches and the
    // frames it mixes (a fade may be shorter than the block).
    struct GainPlan
    {
        float toL, toR;
        int frames;
    };
    // False when the voice mixes nothing this block (held, faded out, or
    // finished by it). `frames`: the frames of the block left to mix.
    bool planGains(Voice& voice, std::int64_t step, int frames, GainPlan& plan) const noexcept;
    // Brings a position that left the sound back into it by the loop mode;
    // false when the sound does not loop and has ended.
    static bool wrapLoop(Voice& voice, const SoundData& sound, std::int64_t& pos, std::int64_t& step) noexcept;
    void mixVoice(Voice& voice) noexcept;
    // mixFrames() over the whole block for a voice that changes nothing in
    // it; false, having done nothing, for any other.
    bool mixSteady(Voice& voice) noexcept;
    // Mixes `count` frames of the voice into the block from frame `first`.
    void mixFrames(Voice& v, int first, int count) noexcept;
    // A span whose voice plays on after it waits (one at most) to be mixed
    // in one pass with the next such span onto the same frames. Whatever
    // else mixes into the bus mixes the waiting span first, so every frame
    // sums its voices in the order they are listed, as one by one; so does
    // every event, which may hand back the sound the span reads.
    void deferSpan(MixSpan& span, int channels) noexcept;
    void mixDeferred() noexcept;
    // A voice that starts or ends on a frame of this block, or waits for one.
    void mixDelayed(Voice& voice) noexcept;
    static void setDelay(Voice& voice, MixerCommand::Type type, std::uint64_t clock) noexcept;
    static void setStartBeat(Voice& voice, double beat, double grid) noexcept;
    // Asks the beat clock about the block about to be mixed.
    void readBeatClock() noexcept;
    // The frame of this block a waiting voice starts on; blockFrames_ or more
    // while it waits beyond the block.
    std::int64_t startFrame(Voice& voice) const noexcept;
    // Fades the voice out over fadeFrames; one already fading ends no later
    // than it would have.
    void stopVoice(Voice& voice, int fadeFrames) noexcept;
    int fadeFramesOf(float milliseconds) const noexcept;

    SpscQueue<MixerCommand> commands_;
    SpscQueue<MixerEvent> events_;

    std::vector<Voice> voices_;
    std::vector<int> active_; // channel slots with a voice, in no order
    int activeCount_ = 0;

    // Fading remains of restarted voices, packed at the front.
    std::vector<Voice> tails_;
    int tailCount_ = 0;

    // Events that did not fit the queue; sent first at the next block.
    std::vector<MixerEvent> lateEvents_;
    int lateCount_ = 0;

    int blockFrames_;
    int sampleRate_;
    std::vector<float> mixL_, mixR_; // the last block mixed here, for requests off the block grid
    int blockRead_;                  // frames of mixL_/mixR_ already handed out
    float* busL_ = nullptr;          // where the block being mixed goes
    float* busR_ = nullptr;
    MixKernels kernels_;
    // spans_[0] waits to be mixed while deferredChannels_ (its channels) is
    // not 0; the next span is made in spans_[1]. Built in place: a copy
    // would read the fields back wider than they were just written, which
    // stalls the processor until the writes land.
    MixSpan spans_[2];
    int deferredChannels_ = 0;

    PeakLimiter limiter_;
    float masterVolume_ = 1.0f; // reached at the end of the last block
    float masterTarget_ = 1.0f; // asked for

    std::uint32_t stopAllSeen_ = 0; // the last StopAll taken
    std::uint32_t blockSilent_ = 0; // stopAllSeen_ if the last block ended silent, else 0
    std::atomic<std::uint32_t> silentAfter_{0};

    std::uint64_t clock_ = 0; // of the block being mixed
    std::atomic<std::uint64_t> clockOut_{0};

    FMOD_TAMBRIX_BEATCLOCK_CALLBACK beatClock_ = nullptr;
    void* beatClockUser_ = nullptr;
    std::atomic<std::uint32_t> beatClockSeen_{0};
    std::atomic<unsigned int> latency_{0};
    int ahead_ = 0;             // frames of the output's request filled before the block being mixed
    bool beatsKnown_ = false;   // the clock told the beats of the block being mixed
    bool beatsRanBack_ = false; // the block begins before a beat the clock told already
    double highestBeat_ = 0.0;  // the latest beat the clock told
    double blockBeat_ = 0.0, blockEndBeat_ = 0.0;

    RecordTap recordTap_;
};

} // namespace fmodex
