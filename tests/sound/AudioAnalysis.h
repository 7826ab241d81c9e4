#pragma once

#include <cstddef>
#include <vector>

// Measures on captured audio, each over the frames [begin, end).

constexpr size_t noFrame = static_cast<size_t>(-1);

// First / last frame at or after `from` whose magnitude exceeds `threshold`
// on either side, or noFrame.
size_t firstAbove(const std::vector<float>& left, const std::vector<float>& right, size_t from, float threshold);
size_t lastAbove(const std::vector<float>& left, const std::vector<float>& right, size_t from, float threshold);

double rms(const std::vector<float>& samples, size_t begin, size_t end);
double mean(const std::vector<float>& samples, size_t begin, size_t end);
double peak(const std::vector<float>& samples, size_t begin, size_t end);

// The frequency of a tone from its rising zero crossings, placed between
// frames by linear interpolation: the rate over the median period, so that a
// dropped block on a busy machine does not shift it.
double zeroCrossingFrequency(const std::vector<float>& samples, size_t begin, size_t end, double sampleRate);

// Least-squares slope in value per frame: positive for a rising ramp.
double slope(const std::vector<float>& samples, size_t begin, size_t end);
