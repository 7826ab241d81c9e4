#include "Mixer.h"

#include "DenormalGuard.h"
#include "SoundData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace fmodex {

namespace {

constexpr std::int64_t kOne = std::int64_t(1) << 32;

static_assert(SoundData::kPad >= kMixPadding, "the kernels read into the padding");

// Rates are held below 2^20 times the output rate so that a position plus a
// step can never overflow the 64-bit fixed-point position.
constexpr double kMaxRatio = 1048576.0;

std::int64_t floorMod(std::int64_t a, std::int64_t m) noexcept
{
    const std::int64_t r = a % m;
    return r < 0 ? r + m : r;
}

} // namespace

Mixer::Mixer(int maxVoices, int blockFrames, int sampleRate)
    : commands_(kCommandCapacity)
    // At most one event per start: the voices and tails alive plus every
    // start that can be queued between two drains of the main thread (see
    // System).
    , events_(2 * kCommandCapacity + 2 * static_cast<std::size_t>(maxVoices) + 2 * kTailVoices + 64)
    , voices_(static_cast<std::size_t>(maxVoices))
    , active_(static_cast<std::size_t>(maxVoices))
    , tails_(kTailVoices)
    , lateEvents_(static_cast<std::size_t>(maxVoices) + kTailVoices + kCommandCapacity)
    , blockFrames_(blockFrames)
    , sampleRate_(sampleRate)
    , mixL_(static_cast<std::size_t>(blockFrames))
    , mixR_(static_cast<std::size_t>(blockFrames))
    , blockRead_(blockFrames)
    , kernels_(mixKernels())
    , limiter_(sampleRate)
{ }

void Mixer::renderCallback(void* user, float* out, int frames) noexcept
{
    static_cast<Mixer*>(user)->render(out, frames);
}

void Mixer::renderPlanarCallback(void* user, float* left, float* right, int frames) noexcept
{
    static_cast<Mixer*>(user)->renderPlanar(left, right, frames);
}

void Mixer::blockHandedOut() noexcept
{
    if (blockSilent_ != 0)
        silentAfter_.store(blockSilent_, std::memory_order_release);
}

void Mixer::render(float* out, int frames) noexcept
{
    // Decaying tails and fades pass through denormal values, which the
    // processor would handle tens of times slower.
    const DenormalGuard flushDenormals;
    const int requested = frames;
    while (frames > 0) {
        if (blockRead_ == blockFrames_) {
            ahead_ = requested - frames;
            mixBlock(mixL_.data(), mixR_.data());
            blockRead_ = 0;
        }
        const int n = std::min(frames, blockFrames_ - blockRead_);
        const float* l = mixL_.data() + blockRead_;
        const float* r = mixR_.data() + blockRead_;
        for (int k = 0; k < n; ++k) {
            out[2 * k] = l[k];
            out[2 * k + 1] = r[k];
        }
        out += 2 * n;
        frames -= n;
        blockRead_ += n;
        if (blockRead_ == blockFrames_)
            blockHandedOut();
    }
}

void Mixer::renderPlanar(float* left, float* right, int frames) noexcept
{
    const DenormalGuard flushDenormals;
    const int requested = frames;
    while (frames > 0) {
        ahead_ = requested - frames;
        if (blockRead_ == blockFrames_ && frames >= blockFrames_) {
            mixBlock(left, right);
            blockHandedOut();
            left += blockFrames_;
            right += blockFrames_;
            frames -= blockFrames_;
            continue;
        }
        if (blockRead_ == blockFrames_) {
            mixBlock(mixL_.data(), mixR_.data());
            blockRead_ = 0;
        }
        const int n = std::min(frames, blockFrames_ - blockRead_);
        std::memcpy(left, mixL_.data() + blockRead_, sizeof(float) * static_cast<std::size_t>(n));
        std::memcpy(right, mixR_.data() + blockRead_, sizeof(float) * static_cast<std::size_t>(n));
        left += n;
        right += n;
        frames -= n;
        blockRead_ += n;
        if (blockRead_ == blockFrames_)
            blockHandedOut();
    }
}

void Mixer::postEvent(const MixerEvent& event) noexcept
{
    // An event can hand a sound back, after which the main thread may free
    // it; a span that waits to be paired may still read that sound (its
    // voice can be stopped and faded out later in the same block), so it is
    // mixed first.
    mixDeferred();
    // Keep the order: once something waits, later events wait behind it.
    if (lateCount_ == 0 && events_.push(event))
        return;
    if (lateCount_ < static_cast<int>(lateEvents_.size()))
        lateEvents_[lateCount_++] = event;
    // Otherwise the event is lost: the main thread then never frees that
    // sound's memory, which is a leak but never a use after free. The queue
    // sizes make this unreachable while the main thread keeps calling in.
}

void Mixer::flushLateEvents() noexcept
{
    int sent = 0;
    while (sent < lateCount_ && events_.push(lateEvents_[sent]))
        ++sent;
    if (sent > 0) {
        std::copy(lateEvents_.begin() + sent, lateEvents_.begin() + lateCount_, lateEvents_.begin());
        lateCount_ -= sent;
    }
}

void Mixer::updateTargets(Voice& v) noexcept
{
    if (v.sound && v.sound->channels == 2) {
        // Stereo sounds: balance, the near side stays at full level.
        v.targetL = v.volume * std::min(1.0f, 1.0f - v.pan);
        v.targetR = v.volume * std::min(1.0f, 1.0f + v.pan);
    } else {
        // Mono sounds: constant power, so a sound keeps its loudness as it
        // moves; the hard sides are exact so the far side is truly silent.
        const float angle = (v.pan + 1.0f) * 0.78539816339744831f;
        v.targetL = v.pan >= 1.0f ? 0.0f : v.volume * std::cos(angle);
        v.targetR = v.pan <= -1.0f ? 0.0f : v.volume * std::sin(angle);
    }
}

void Mixer::updateStep(Voice& v) noexcept
{
    double ratio = static_cast<double>(v.frequency) / static_cast<double>(sampleRate_);
    ratio = std::max(-kMaxRatio, std::min(kMaxRatio, ratio));
    v.baseStep = std::llround(ratio * static_cast<double>(kOne));
    if (!v.advanced && v.sound) {
        // A voice that starts backwards starts at its last frame. Until it
        // has moved, the direction can still change its starting point.
        v.bounce = 1;
        v.pos = (v.baseStep < 0 && v.sound->frames > 0) ? (v.sound->frames - 1) * kOne : 0;
    }
}

void Mixer::startVoice(int channel, const MixerCommand& c) noexcept
{
    Voice& v = voices_[static_cast<std::size_t>(channel)];
    if (v.state != VoiceState::Idle) {
        // The slot is restarted (reused or stolen): its earlier start ends
        // now, or, if it is heard, once its tail has faded out.
        if (!keepAsTail(v))
            postEvent(MixerEvent{channel, v.startId, v.sound});
    } else {
        active_[static_cast<std::size_t>(activeCount_++)] = channel;
    }
    v = Voice{};
    v.sound = c.sound;
    v.startId = c.startId;
    v.paused = c.paused;
    v.volume = c.volume;
    v.pan = c.pan;
    v.frequency = c.frequency;
    v.state = c.sound->frames == 0 ? VoiceState::Finished : VoiceState::Playing;
    updateTargets(v);
    updateStep(v);
}

bool Mixer::keepAsTail(const Voice& v) noexcept
{
    // Nothing to fade if nothing was heard or the voice is already silent
    // (faded by a pause, at volume 0, or held at rate 0).
    if (!v.advanced || v.state == VoiceState::Finished || (v.gainL == 0.0f && v.gainR == 0.0f))
        return false;
    if (tailCount_ == kTailVoices)
        return false; // pool full: the old sound is cut off
    Voice& tail = tails_[static_cast<std::size_t>(tailCount_++)];
    tail = v;
    tail.state = VoiceState::Stopping; // fades from where it was, as a stop does
    tail.delayed = false;              // and from now on, whatever end it had
    tail.startAt = tail.endAt = 0;
    tail.beatWait = false;
    return true;
}

void Mixer::mixTails() noexcept
{
    for (int t = 0; t < tailCount_;) {
        Voice& v = tails_[static_cast<std::size_t>(t)];
        if (v.state != VoiceState::Finished)
            mixVoice(v);
        if (v.state == VoiceState::Finished) {
            // Only gives the sound back: no channel is named, so no slot is freed.
            postEvent(MixerEvent{MixerEvent::kNoChannel, v.startId, v.sound});
            v.sound = nullptr;
            tails_[static_cast<std::size_t>(t)] = tails_[static_cast<std::size_t>(--tailCount_)];
        } else {
            ++t;
        }
    }
}

void Mixer::processCommands() noexcept
{
    MixerCommand c;
    while (commands_.pop(c)) {
        if (c.type == MixerCommand::SetOutputRate) {
            sampleRate_ = static_cast<int>(c.frequency);
            for (int a = 0; a < activeCount_; ++a)
                updateStep(voices_[static_cast<std::size_t>(active_[static_cast<std::size_t>(a)])]);
            for (int t = 0; t < tailCount_; ++t)
                updateStep(tails_[static_cast<std::size_t>(t)]);
            limiter_.setSampleRate(sampleRate_);
            continue;
        }
        if (c.type == MixerCommand::SetMasterVolume) {
            masterTarget_ = c.volume;
            continue;
        }
        if (c.type == MixerCommand::SetBeatClock) {
            beatClock_ = c.beatClock;
            beatClockUser_ = c.beatClockUser;
            highestBeat_ = -std::numeric_limits<double>::infinity();
            beatClockSeen_.store(c.startId, std::memory_order_release);
            continue;
        }
        if (c.type == MixerCommand::StopAll) {
            // Tails already fade; every voice that plays starts its fade now.
            for (int a = 0; a < activeCount_; ++a)
                stopVoice(voices_[static_cast<std::size_t>(active_[static_cast<std::size_t>(a)])], kFadeFrames);
            stopAllSeen_ = c.startId;
            continue;
        }
        if (c.channel < 0 || c.channel >= static_cast<int>(voices_.size()))
            continue;
        if (c.type == MixerCommand::Start) {
            startVoice(c.channel, c);
            continue;
        }
        Voice& v = voices_[static_cast<std::size_t>(c.channel)];
        if (v.state == VoiceState::Idle || v.startId != c.startId)
            continue;
        switch (c.type) {
        case MixerCommand::Stop:
            stopVoice(v, kFadeFrames);
            break;
        case MixerCommand::StopFade:
            stopVoice(v, fadeFramesOf(c.frequency));
            break;
        case MixerCommand::SetPaused:
            v.paused = c.paused;
            break;
        case MixerCommand::SetVolume:
            v.volume = c.volume;
            updateTargets(v);
            break;
        case MixerCommand::SetPan:
            v.pan = c.pan;
            updateTargets(v);
            break;
        case MixerCommand::SetFrequency:
            v.frequency = c.frequency;
            updateStep(v);
            break;
        case MixerCommand::StartAt:
        case MixerCommand::EndAt:
            setDelay(v, c.type, c.clock);
            break;
        case MixerCommand::StartBeat:
            setStartBeat(v, c.beat, c.grid);
            break;
        default:
            break;
        }
    }
}

void Mixer::stopVoice(Voice& v, int fadeFrames) noexcept
{
    if (v.state == VoiceState::Finished)
        return;
    if (!v.advanced) {
        // Nothing was heard yet, so there is nothing to fade.
        v.state = VoiceState::Finished;
        return;
    }
    // A voice that plays has kFadeFrames left, so a plain stop leaves it as
    // it always was; a fade under way is only ever shortened.
    v.fadeLeft = v.state == VoiceState::Stopping ? std::min(v.fadeLeft, fadeFrames) : fadeFrames;
    v.state = VoiceState::Stopping;
}

int Mixer::fadeFramesOf(float milliseconds) const noexcept
{
    // At least one frame: a fade of none would divide by zero.
    const double frames = static_cast<double>(milliseconds) * static_cast<double>(sampleRate_) / 1000.0;
    return static_cast<int>(std::max(1.0, std::min(frames + 0.5, 1.0e9)));
}

void Mixer::endVoice(Voice& v, int channel) noexcept
{
    postEvent(MixerEvent{channel, v.startId, v.sound});
    v.state = VoiceState::Idle;
    v.sound = nullptr;
}

void Mixer::mixBlock(float* left, float* right) noexcept
{
    flushLateEvents();
    processCommands();
    readBeatClock();
    busL_ = left;
    busR_ = right;
    std::fill(left, left + blockFrames_, 0.0f);
    std::fill(right, right + blockFrames_, 0.0f);

    for (int a = 0; a < activeCount_;) {
        const int channel = active_[static_cast<std::size_t>(a)];
        Voice& v = voices_[static_cast<std::size_t>(channel)];
        if (v.state != VoiceState::Finished)
            mixVoice(v);
        if (v.state == VoiceState::Finished) {
            endVoice(v, channel);
            active_[static_cast<std::size_t>(a)] = active_[static_cast<std::size_t>(--activeCount_)];
        } else {
            ++a;
        }
    }
    mixDeferred();
    if (tailCount_ > 0)
        mixTails();
    blockSilent_ = activeCount_ == 0 && tailCount_ == 0 ? stopAllSeen_ : 0;

    limiter_.process(left, right, blockFrames_, masterVolume_, masterTarget_);
    masterVolume_ = masterTarget_;
    clock_ += static_cast<std::uint64_t>(blockFrames_);
    clockOut_.store(clock_, std::memory_order_release);
    recordTap_.write(left, right, blockFrames_);
}

bool Mixer::planGains(Voice& v, std::int64_t step, int frames, GainPlan& plan) const noexcept
{
    const bool stopping = v.state == VoiceState::Stopping;
    const bool silencing = v.paused || stopping;
    plan.toL = silencing ? 0.0f : v.targetL;
    plan.toR = silencing ? 0.0f : v.targetR;
    plan.frames = frames;

    if (!v.advanced) {
        if (silencing)
            return false; // paused before its first frame: hold, silent
        // No fade-in at a voice's start: the first frame is the sample's own.
        v.gainL = plan.toL;
        v.gainR = plan.toR;
    }

    if (step == 0) {
        // Rate 0 holds the position and is silent; when the voice moves
        // again its gain rises from zero over a block rather than jumping.
        v.gainL = v.gainR = 0.0f;
        if (stopping)
            v.state = VoiceState::Finished;
        return false;
    }

    if (silencing) {
        if (v.gainL == 0.0f && v.gainR == 0.0f) {
            if (stopping)
                v.state = VoiceState::Finished;
            return false; // paused and already faded out
        }
        if (stopping) {
            // The same slope whatever the block size: a short block must not
            // shorten the fade into a click, so it may span several blocks.
            plan.frames = std::min(plan.frames, v.fadeLeft);
            const float keep = static_cast<float>(v.fadeLeft - plan.frames) / static_cast<float>(v.fadeLeft);
            plan.toL = v.gainL * keep;
            plan.toR = v.gainR * keep;
            v.fadeLeft -= plan.frames;
        } else {
            plan.frames = std::min(plan.frames, kFadeFrames);
        }
    }
    return true;
}

bool Mixer::wrapLoop(Voice& v, const SoundData& sound, std::int64_t& pos, std::int64_t& stepNow) noexcept
{
    const std::int64_t end = sound.frames * kOne;
    if (sound.loop == LoopMode::Off)
        return false;
    if (sound.loop == LoopMode::Normal || sound.frames == 1) {
        pos = floorMod(pos, end);
        return true;
    }
    // Ping-pong: unfold the motion onto a triangle wave whose period is
    // two passes over the sound, then read position and direction off it.
    // This also holds for steps longer than the sound.
    const std::int64_t last = (sound.frames - 1) * kOne;
    const std::int64_t phase = floorMod(stepNow > 0 ? pos : -pos, 2 * last);
    const bool forward = phase < last;
    pos = forward ? phase : 2 * last - phase;
    const std::int64_t magnitude = stepNow > 0 ? stepNow : -stepNow;
    stepNow = forward ? magnitude : -magnitude;
    v.bounce = (stepNow > 0) == (v.baseStep > 0) ? 1 : -1;
    return true;
}

void Mixer::setDelay(Voice& v, MixerCommand::Type type, std::uint64_t clock) noexcept
{
    if (type == MixerCommand::StartAt)
        v.startAt = clock;
    else
        v.endAt = clock;
    v.delayed = v.startAt != 0 || v.endAt != 0 || v.beatWait;
}

void Mixer::setStartBeat(Voice& v, double beat, double grid) noexcept
{
    v.beatWait = grid > 0.0;
    v.startBeat = beat;
    v.startGrid = grid;
    v.delayed = v.startAt != 0 || v.endAt != 0 || v.beatWait;
}

void Mixer::readBeatClock() noexcept
{
    beatsKnown_ = false;
    if (!beatClock_)
        return;
    // Asked every block, waiting voices or not, so that a clock that smooths
    // its reading of the time has the history it needs when a press comes.
    FMOD_TAMBRIX_BEATBLOCK block;
    block.dspclock = clock_;
    block.frames = blockFrames_;
    block.samplerate = sampleRate_;
    block.latency = latency_.load(std::memory_order_relaxed);
    block.ahead = static_cast<unsigned int>(ahead_);
    double beat = 0.0, endBeat = 0.0;
    if (beatClock_(beatClockUser_, &block, &beat, &endBeat) != FMOD_OK || !std::isfinite(beat) ||
        !std::isfinite(endBeat))
        return;
    // Beats that stand still or run back within a block cannot place a start.
    beatsKnown_ = endBeat > beat;
    beatsRanBack_ = beat < highestBeat_;
    highestBeat_ = std::max(highestBeat_, std::max(beat, endBeat));
    blockBeat_ = beat;
    blockEndBeat_ = endBeat;
}

std::int64_t Mixer::startFrame(Voice& v) const noexcept
{
    if (v.beatWait && beatsKnown_) {
        // The session's beats jumped back (a peer moved the timeline) to
        // more than a grid line before the beat asked for, which would be
        // long in coming: the next grid line is.
        if (beatsRanBack_ && blockBeat_ < v.startBeat - v.startGrid)
            v.startBeat = (std::floor(blockBeat_ / v.startGrid) + 1.0) * v.startGrid;
        if (blockBeat_ >= v.startBeat)
            return 0;
        if (blockEndBeat_ <= v.startBeat)
            return blockFrames_;
        // The nearest frame to the beat; the last half frame of the block
        // goes to the next one, which then starts on its first frame.
        return std::llround((v.startBeat - blockBeat_) / (blockEndBeat_ - blockBeat_) * blockFrames_);
    }
    const std::uint64_t blockStart = clock_;
    if (v.startAt <= blockStart)
        return 0;
    return static_cast<std::int64_t>(std::min<std::uint64_t>(v.startAt - blockStart, std::uint64_t(1) << 40));
}

// This, mixSteady() and deferSpan() run for every voice of every block and
// are forced inline into the loops over the voices: at a block of 64 frames
// their calls cost a steady voice as much as a good part of its mixing.
__attribute__((always_inline)) inline void Mixer::mixVoice(Voice& v) noexcept
{
    // The one test a voice without a delay pays.
    if (v.delayed)
        mixDelayed(v);
    else if (!mixSteady(v))
        mixFrames(v, 0, blockFrames_);
}

__attribute__((always_inline)) inline bool Mixer::mixSteady(Voice& v) noexcept
{
    // Playing on, heard, at the gains asked for and moving (so planGains()
    // would change nothing), and inside the sound from the block's first
    // frame to the one after its last (so nothing wraps): most voices in most
    // blocks. Their span is made straight away and waits to be paired.
    const SoundData& sound = *v.sound;
    const std::int64_t step = v.bounce * v.baseStep;
    if (v.state != VoiceState::Playing || v.paused || !v.advanced || step == 0 || v.gainL != v.targetL ||
        v.gainR != v.targetR || (v.gainL == 0.0f && v.gainR == 0.0f))
        return false;
    const std::int64_t end = sound.frames * kOne;
    std::int64_t reach = 0, after = 0;
    if (__builtin_mul_overflow(static_cast<std::int64_t>(blockFrames_), step, &reach) ||
        __builtin_add_overflow(v.pos, reach, &after))
        return false;
    // The last frame lies between the first and the one after it.
    if (after < 0 || after >= end)
        return false;
    MixSpan& span = spans_[deferredChannels_ != 0 ? 1 : 0];
    span.src[0] = sound.channel(0);
    span.src[1] = sound.channel(sound.channels - 1);
    span.srcFrames = sound.frames;
    span.pos = v.pos;
    span.step = step;
    span.frames = blockFrames_;
    span.gainL = v.gainL;
    span.gainR = v.gainR;
    span.deltaL = 0.0f;
    span.deltaR = 0.0f;
    span.outL = busL_;
    span.outR = busR_;
    deferSpan(span, sound.channels);
    v.pos = after;
    return true;
}

void Mixer::mixDelayed(Voice& v) noexcept
{
    const std::uint64_t blockStart = clock_;
    const std::uint64_t blockEnd = clock_ + static_cast<std::uint64_t>(blockFrames_);
    const bool playing = v.state == VoiceState::Playing;

    // A start on a frame concerns only a voice that has not sounded yet. It
    // waits while paused, and once unpaused starts on its frame, or at once
    // if that frame has passed.
    // A start on a beat is the same, with the frame found from the beats
    // of this block; while the clock cannot tell, the frame set applies.
    int first = 0;
    const bool waits = v.startAt != 0 || v.beatWait;
    if (waits && (v.advanced || !playing)) {
        v.startAt = 0;
        v.beatWait = false;
    } else if (waits && !v.paused) {
        const std::int64_t at = startFrame(v);
        if (at >= blockFrames_) {
            // Waits silent beyond this block; an end before its start means
            // it is never heard.
            if (v.endAt != 0 && v.endAt < blockEnd)
                v.state = VoiceState::Finished;
            return;
        }
        first = static_cast<int>(at);
        v.startAt = 0;
        v.beatWait = false;
    }

    // An end on a frame: what comes before it plays as usual, the fade of a
    // stop starts on it. One that has passed ends the voice at once.
    int last = blockFrames_;
    const bool endsHere = v.endAt != 0 && playing && v.endAt < blockEnd;
    if (endsHere) {
        last = v.endAt > blockStart ? static_cast<int>(v.endAt - blockStart) : 0;
        v.endAt = 0;
    } else if (!playing) {
        v.endAt = 0; // already stopping or ended: that end comes first
    }
    v.delayed = v.startAt != 0 || v.endAt != 0 || v.beatWait;

    if (last > first)
        mixFrames(v, first, last - first);
    if (endsHere && v.state == VoiceState::Playing) {
        stopVoice(v, kFadeFrames); // fades if heard, else ends unheard
        if (v.state == VoiceState::Stopping && last < blockFrames_)
            mixFrames(v, last, blockFrames_ - last);
    }
}

__attribute__((always_inline)) inline void Mixer::deferSpan(MixSpan& span, int channels) noexcept
{
    if (deferredChannels_ == 0) {
        deferredChannels_ = channels; // the span was made in spans_[0]
        return;
    }
    const MixSpan& waiting = spans_[0];
    if (deferredChannels_ == channels && waiting.frames == span.frames && waiting.outL == span.outL) {
        (channels == 2 ? kernels_.stereoPair : kernels_.monoPair)(waiting, span);
        deferredChannels_ = 0;
        return;
    }
    mixDeferred();
    spans_[0] = span;
    deferredChannels_ = channels;
}

void Mixer::mixDeferred() noexcept
{
    if (deferredChannels_ == 0)
        return;
    (deferredChannels_ == 2 ? kernels_.stereo : kernels_.mono)(spans_[0]);
    deferredChannels_ = 0;
}

void Mixer::mixFrames(Voice& v, int first, int count) noexcept
{
    const SoundData& sound = *v.sound;
    const std::int64_t step = v.bounce * v.baseStep;
    GainPlan plan;
    if (!planGains(v, step, count, plan))
        return;
    const int frames = plan.frames;

    // Gain changes are spread over the frames of this block (no zipper);
    // steady gains, the common case, need no division.
    const bool steady = plan.toL == v.gainL && plan.toR == v.gainR;
    const float deltaL = steady ? 0.0f : (plan.toL - v.gainL) / static_cast<float>(frames);
    const float deltaR = steady ? 0.0f : (plan.toR - v.gainR) / static_cast<float>(frames);
    const bool audible = v.gainL != 0.0f || v.gainR != 0.0f || plan.toL != 0.0f || plan.toR != 0.0f;
    const MixFunction kernel = sound.channels == 2 ? kernels_.stereo : kernels_.mono;
    const std::int64_t end = sound.frames * kOne;

    // Made where it can wait without a copy: the first slot if no span
    // waits, else the second (see deferSpan()).
    MixSpan& span = spans_[deferredChannels_ != 0 ? 1 : 0];
    span.src[0] = sound.channel(0);
    span.src[1] = sound.channel(sound.channels - 1);
    span.srcFrames = sound.frames;
    span.deltaL = deltaL;
    span.deltaR = deltaR;

    // Walks the block in spans that stay inside the sound, wrapping at its
    // ends as the loop mode says.
    std::int64_t pos = v.pos;
    std::int64_t stepNow = step;
    int done = 0;
    while (done < frames) {
        // Frames until the position leaves 0 .. end: the span stays inside
        // the sound, where the padding makes every read valid.
        int n = frames - done;
        std::int64_t reach = 0, lastPos = 0;
        if (__builtin_mul_overflow(static_cast<std::int64_t>(n - 1), stepNow, &reach) ||
            __builtin_add_overflow(pos, reach, &lastPos) || lastPos < 0 || lastPos >= end) {
            // The rest of the block leaves the sound (the rare case, so
            // the division is paid only here).
            const std::int64_t left = stepNow > 0 ? (end - pos + stepNow - 1) / stepNow : pos / -stepNow + 1;
            n = static_cast<int>(std::min<std::int64_t>(left, n));
        }
        if (audible) {
            span.pos = pos;
            span.step = stepNow;
            span.frames = n;
            span.gainL = v.gainL + static_cast<float>(done) * deltaL;
            span.gainR = v.gainR + static_cast<float>(done) * deltaR;
            span.outL = busL_ + first + done;
            span.outR = busR_ + first + done;
            const std::int64_t after = pos + n * stepNow;
            if (done == 0 && n == frames && v.state == VoiceState::Playing && after >= 0 && after < end) {
                // The whole of it stays inside the sound and the voice lives
                // on: where it ends is known without mixing it, so it may
                // wait to be mixed beside the next such voice.
                deferSpan(span, sound.channels);
                pos = after;
            } else {
                mixDeferred();
                pos = kernel(span);
            }
        } else {
            pos += n * stepNow;
        }
        done += n;
        if (pos >= 0 && pos < end)
            continue;
        if (!wrapLoop(v, sound, pos, stepNow)) {
            v.state = VoiceState::Finished;
            break;
        }
    }

    v.pos = pos;
    v.advanced = true;
    v.gainL = plan.toL;
    v.gainR = plan.toR;
    if (v.state == VoiceState::Stopping && v.fadeLeft == 0)
        v.state = VoiceState::Finished;
}

} // namespace fmodex
