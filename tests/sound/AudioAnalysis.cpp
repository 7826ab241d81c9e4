/*
 * Measures captured audio in plain passes over its sample vectors, keeping no state between calls.
 * The range measures cut `end` to the samples there are and give 0.0 when too few remain. The
 * threshold searches return a frame index that can start such a range.
 */
#include "AudioAnalysis.h"

#include <algorithm>
#include <cmath>

size_t firstAbove(const std::vector<float>& left, const std::vector<float>& right, size_t from, float threshold)
{
    // Only `left` bounds the loop, so `right` must be at least as long.
    for (size_t i = from; i < left.size(); ++i)
        if (std::fabs(left[i]) > threshold || std::fabs(right[i]) > threshold)
            return i;
    return noFrame;
}

size_t lastAbove(const std::vector<float>& left, const std::vector<float>& right, size_t from, float threshold)
{
    // `i` stays one past the frame tested, so the unsigned count can stop at a `from` of 0 without
    // wrapping.
    for (size_t i = left.size(); i > from; --i)
        if (std::fabs(left[i - 1]) > threshold || std::fabs(right[i - 1]) > threshold)
            return i - 1;
    return noFrame;
}

double rms(const std::vector<float>& samples, size_t begin, size_t end)
{
    end = std::min(end, samples.size());
    if (begin >= end)
        return 0.0;
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(end - begin));
}

double mean(const std::vector<float>& samples, size_t begin, size_t end)
{
    end = std::min(end, samples.size());
    if (begin >= end)
        return 0.0;
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i)
        sum += samples[i];
    return sum / double(end - begin);
}

double peak(const std::vector<float>& samples, size_t begin, size_t end)
{
    end = std::min(end, samples.size());
    double top = 0.0;
    for (size_t i = begin; i < end; ++i)
        top = std::max(top, double(std::fabs(samples[i])));
    return top;
}

double zeroCrossingFrequency(const std::vector<float>& samples, size_t begin, size_t end, double sampleRate)
{
    end = std::min(end, samples.size());
    std::vector<double> periods;
    // Negative means no crossing yet: the first one found only starts a period.
    double previous = -1.0;
    for (size_t i = begin + 1; i < end; ++i) {
        const double a = samples[i - 1];
        const double b = samples[i];
        if (a < 0.0 && b >= 0.0) {
            // With a = -0.25 and b = 0.75 this adds 0.25, a quarter frame past i - 1; a < 0 <= b
            // keeps the divisor nonzero.
            const double at = double(i - 1) + a / (a - b);
            if (previous >= 0.0)
                periods.push_back(at - previous);
            previous = at;
        }
    }
    if (periods.empty())
        return 0.0;
    // Only the middle element needs its sorted place; of four periods, index 2 is taken, the upper
    // middle one.
    std::nth_element(periods.begin(), periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2), periods.end());
    return sampleRate / periods[periods.size() / 2];
}

double slope(const std::vector<float>& samples, size_t begin, size_t end)
{
    end = std::min(end, samples.size());
    // A single frame would leave sxx at 0 and divide by it.
    if (end < begin + 2)
        return 0.0;
    const double n = double(end - begin);
    const double meanX = (n - 1.0) / 2.0;
    const double meanY = mean(samples, begin, end);
    double sxy = 0.0;
    double sxx = 0.0;
    for (size_t i = begin; i < end; ++i) {
        const double x = double(i - begin) - meanX;
        sxy += x * (samples[i] - meanY);
        sxx += x * x;
    }
    return sxy / sxx;
}
