#include "SoundData.h"

#include <cmath>

namespace fmodex {

namespace {

// Positions are 32.32 fixed point in a signed 64-bit integer and must stay
// clear of overflow even after a large step, so sounds are kept below 2^30
// frames (about six hours at 48 kHz).
constexpr std::int64_t kMaxFrames = std::int64_t(1) << 30;

std::int64_t floorMod(std::int64_t a, std::int64_t m)
{
    const std::int64_t r = a % m;
    return r < 0 ? r + m : r;
}

// The frame of the sound that the interpolator should see at index i, which
// may lie outside 0..frames-1; -1 stands for silence.
std::int64_t sourceFrame(std::int64_t i, std::int64_t frames, LoopMode loop)
{
    if (i >= 0 && i < frames)
        return i;
    switch (loop) {
    case LoopMode::Off:
        return -1;
    case LoopMode::Normal:
        return floorMod(i, frames);
    case LoopMode::Bidi: {
        if (frames == 1)
            return 0;
        // Ping-pong reflects about the first and the last frame, so the
        // pattern repeats every 2 * (frames - 1) frames.
        const std::int64_t period = 2 * (frames - 1);
        const std::int64_t q = floorMod(i, period);
        return q < frames ? q : period - q;
    }
    }
    return -1;
}

} // namespace

LoopMode loopModeFromBits(FMOD_MODE mode) noexcept
{
    if (mode & FMOD_LOOP_NORMAL)
        return LoopMode::Normal;
    if (mode & FMOD_LOOP_BIDI)
        return LoopMode::Bidi;
    return LoopMode::Off;
}

FMOD_RESULT makeSoundData(const DecodedAudio& audio, FMOD_MODE mode, std::unique_ptr<SoundData>& out)
{
    if (audio.channels < 1 || audio.channels > 2 || audio.sampleRate <= 0)
        return FMOD_ERR_FORMAT;
    const std::int64_t frames = static_cast<std::int64_t>(audio.frames.size()) / audio.channels;
    if (frames >= kMaxFrames)
        return FMOD_ERR_MEMORY;

    auto data = std::make_unique<SoundData>();
    data->channels = audio.channels;
    data->sampleRate = audio.sampleRate;
    data->frames = frames;
    data->loop = loopModeFromBits(mode);
    data->mode = mode;

    const std::int64_t stride = frames + 2 * SoundData::kPad;
    data->storage.assign(static_cast<std::size_t>(stride * audio.channels), 0.0f);
    for (int c = 0; c < audio.channels; ++c) {
        float* dst = data->storage.data() + c * stride + SoundData::kPad;
        for (std::int64_t i = -SoundData::kPad; i < frames + SoundData::kPad; ++i) {
            const std::int64_t src = frames > 0 ? sourceFrame(i, frames, data->loop) : -1;
            const float value = src < 0 ? 0.0f : audio.frames[static_cast<std::size_t>(src * audio.channels + c)];
            // A float file can hold NaN or infinity, which would poison the
            // whole mix (and every voice after it on the bus); such a sample
            // is heard as silence instead.
            dst[i] = std::isfinite(value) ? value : 0.0f;
        }
    }
    out = std::move(data);
    return FMOD_OK;
}

} // namespace fmodex
