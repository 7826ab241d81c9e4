/*
 * Turns a file's channel layout into one left and one right gain per channel, then uses those
 * gains to mix interleaved frames down to two channels. The layout is a vector of positions, read
 * from the file or taken from a table by channel count, and its length alone sets the input
 * channel count. Gains are worked out once, in the constructor, so apply() only multiplies and
 * adds. Layouts of one or two channels skip the gains and are copied unchanged.
 */
#include "StereoDownmix.h"

#include <algorithm>
#include <cstring>

namespace fmodex {

namespace {

constexpr float minus3dB = 0.70710678f;
constexpr float minus6dB = 0.5f;

struct Gains
{
    float left;
    float right;
};

// Gives the raw gains, before the constructor scales them. The index matters only for positions
// the switch does not name, among them the SF_CHANNEL_MAP_INVALID entries from usualOrder():
// channel 4 then goes left and channel 5 right.
Gains gainsFor(int position, int index)
{
    switch (position) {
    case SF_CHANNEL_MAP_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
        return {1.0f, 0.0f};
    case SF_CHANNEL_MAP_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
        return {0.0f, 1.0f};
    case SF_CHANNEL_MAP_MONO:
    case SF_CHANNEL_MAP_CENTER:
    case SF_CHANNEL_MAP_FRONT_CENTER:
    case SF_CHANNEL_MAP_AMBISONIC_B_W:
        return {minus3dB, minus3dB};
    case SF_CHANNEL_MAP_REAR_LEFT:
    case SF_CHANNEL_MAP_SIDE_LEFT:
    case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
    case SF_CHANNEL_MAP_TOP_REAR_LEFT:
        return {minus3dB, 0.0f};
    case SF_CHANNEL_MAP_REAR_RIGHT:
    case SF_CHANNEL_MAP_SIDE_RIGHT:
    case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
    case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
        return {0.0f, minus3dB};
    case SF_CHANNEL_MAP_REAR_CENTER:
    case SF_CHANNEL_MAP_TOP_CENTER:
    case SF_CHANNEL_MAP_TOP_FRONT_CENTER:
    case SF_CHANNEL_MAP_TOP_REAR_CENTER:
        return {minus6dB, minus6dB};
    case SF_CHANNEL_MAP_LFE:
    case SF_CHANNEL_MAP_AMBISONIC_B_X:
    case SF_CHANNEL_MAP_AMBISONIC_B_Y:
    case SF_CHANNEL_MAP_AMBISONIC_B_Z:
        return {0.0f, 0.0f};
    default:
        return index % 2 == 0 ? Gains{1.0f, 0.0f} : Gains{0.0f, 1.0f};
    }
}

// Entry i is the speaker of interleaved channel i, so the table must match the file's order. With
// six channels, index 1 is the right speaker in one table but the centre in the Vorbis one.
std::vector<int> usualOrder(int channels, bool vorbisOrder)
{
    enum : int {
        L = SF_CHANNEL_MAP_LEFT,
        R = SF_CHANNEL_MAP_RIGHT,
        C = SF_CHANNEL_MAP_CENTER,
        LFE = SF_CHANNEL_MAP_LFE,
        RL = SF_CHANNEL_MAP_REAR_LEFT,
        RR = SF_CHANNEL_MAP_REAR_RIGHT,
        RC = SF_CHANNEL_MAP_REAR_CENTER,
        SL = SF_CHANNEL_MAP_SIDE_LEFT,
        SR = SF_CHANNEL_MAP_SIDE_RIGHT,
    };
    if (vorbisOrder) {
        switch (channels) {
        case 3:
            return {L, C, R};
        case 4:
            return {L, R, RL, RR};
        case 5:
            return {L, C, R, RL, RR};
        case 6:
            return {L, C, R, RL, RR, LFE};
        case 7:
            return {L, C, R, SL, SR, RC, LFE};
        case 8:
            return {L, C, R, SL, SR, RL, RR, LFE};
        default:
            break;
        }
    } else {
        switch (channels) {
        case 3:
            return {L, R, C};
        case 4:
            return {L, R, RL, RR};
        case 5:
            return {L, R, C, RL, RR};
        case 6:
            return {L, R, C, LFE, RL, RR};
        case 7:
            return {L, R, C, LFE, RC, SL, SR};
        case 8:
            return {L, R, C, LFE, RL, RR, SL, SR};
        default:
            break;
        }
    }
    // Reached for one or two channels, where only the length counts, and for more than eight,
    // where gainsFor() falls back to alternating sides. The max() keeps a negative count from
    // becoming a huge size_t.
    return std::vector<int>(static_cast<size_t>(std::max(channels, 0)), SF_CHANNEL_MAP_INVALID);
}

} // namespace

std::vector<int> StereoDownmix::positionsOf(SNDFILE* file, const SF_INFO& info)
{
    std::vector<int> map(static_cast<size_t>(info.channels), SF_CHANNEL_MAP_INVALID);
    // The size passed is in bytes and has to cover one int per channel. Any result but SF_TRUE
    // leads to the table below.
    if (info.channels > 2 &&
        sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int))) == SF_TRUE)
        return map;
    return usualOrder(info.channels, (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG);
}

StereoDownmix::StereoDownmix(SNDFILE* file, const SF_INFO& info)
    : StereoDownmix(positionsOf(file, info))
{ }

StereoDownmix::StereoDownmix(const std::vector<int>& positions)
    : inputChannels_(static_cast<int>(positions.size()))
    , outputChannels_(std::min(inputChannels_, 2))
{
    // Leaves left_ and right_ empty, so apply() must make the same test before indexing them.
    if (inputChannels_ <= 2)
        return;
    float leftSum = 0.0f;
    float rightSum = 0.0f;
    for (size_t i = 0; i < positions.size(); ++i) {
        const Gains g = gainsFor(positions[i], static_cast<int>(i));
        left_.push_back(g.left);
        right_.push_back(g.right);
        leftSum += g.left;
        rightSum += g.right;
    }
    // One divisor serves both sides, which keeps the left/right balance. For L, R, C, LFE, RL, RR
    // each side sums to 1 + 0.707 + 0.707 = 2.414, so the front gains become 0.414 and the centre
    // and rear gains 0.293.
    const float largest = std::max(leftSum, rightSum);
    if (largest > 1.0f) {
        for (size_t i = 0; i < positions.size(); ++i) {
            left_[i] /= largest;
            right_[i] /= largest;
        }
    }
}

// The buffers must not overlap, as memcpy requires, and out needs room for frames *
// outputChannels_ floats.
void StereoDownmix::apply(const float* in, float* out, int frames) const
{
    if (inputChannels_ <= 2) {
        std::memcpy(out, in, sizeof(float) * static_cast<size_t>(frames) * static_cast<size_t>(inputChannels_));
        return;
    }
    for (int f = 0; f < frames; ++f) {
        const float* frame = in + static_cast<size_t>(f) * inputChannels_;
        float l = 0.0f;
        float r = 0.0f;
        for (int c = 0; c < inputChannels_; ++c) {
            l += left_[c] * frame[c];
            r += right_[c] * frame[c];
        }
        out[2 * f] = l;
        out[2 * f + 1] = r;
    }
}

} // namespace fmodex
