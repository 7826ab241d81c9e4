#pragma once

#include <sndfile.h>

#include <vector>

namespace fmodex {

// Folds a file's channels into what the mixer plays: mono and stereo pass
// through, anything wider becomes stereo.
//
// Every channel gets a left and a right gain from its speaker position: front
// left/right go fully to their side, a centre channel to both sides at -3 dB,
// surround, side and height channels to their side at -3 dB (centred ones to
// both at -6 dB), and the LFE channel is dropped, as a pair of speakers cannot
// carry it. The gains are then scaled down so that each side's gains add up
// to at most 1, so that no mix of full-scale channels can clip (a full-scale
// signal on every channel of a symmetric layout stays full scale). Positions come from the file's channel map where it has one
// (WAVE_FORMAT_EXTENSIBLE, CAF); otherwise from the usual order for the
// channel count (the WAV and FLAC order, or the Vorbis order in Ogg files).
// Channels of unknown position alternate left, right.
class StereoDownmix
{
public:
    // `positions` holds one SF_CHANNEL_MAP_* value per channel of the file.
    explicit StereoDownmix(const std::vector<int>& positions);
    StereoDownmix(SNDFILE* file, const SF_INFO& info);

    int outputChannels() const { return outputChannels_; }

    // Converts `frames` interleaved frames of the file's channels into
    // outputChannels() interleaved channels.
    void apply(const float* in, float* out, int frames) const;

    static std::vector<int> positionsOf(SNDFILE* file, const SF_INFO& info);

private:
    int inputChannels_ = 0;
    int outputChannels_ = 0;
    std::vector<float> left_;
    std::vector<float> right_;
};

} // namespace fmodex
