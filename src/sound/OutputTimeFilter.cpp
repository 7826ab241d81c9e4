/*
 * Estimates when frames leave by keeping, in a ring, each new request's serving time minus its
 * frame's time, and taking the smallest. A request must be served before timeOf can add that
 * offset back to a frame.
 */
#include "OutputTimeFilter.h"

#include <algorithm>

void OutputTimeFilter::serve(std::uint64_t frame, int rate, std::int64_t micros) noexcept
{
    if (rate <= 0)
        return;
    if (rate != rate_ || frame < lastFrame_) {
        count_ = next_ = 0;
        rate_ = rate;
    } else if (count_ > 0 && frame == lastFrame_) {
        return; // another block of the same request
    }
    if (count_ > 0)
        requestMicros_ = double(frame - lastFrame_) * 1e6 / rate;
    lastFrame_ = frame;
    // At 48000 Hz, frame 480 served at 15000 gives 15000 - 10000 = 5000.
    offsets_[std::size_t(next_)] = double(micros) - double(frame) * 1e6 / rate;
    next_ = (next_ + 1) % kRequests;
    count_ = std::min(count_ + 1, kRequests);
    earliest_ = *std::min_element(offsets_.begin(), offsets_.begin() + count_);
    if (count_ > kRecent)
        keepOnlyRecent();
}

void OutputTimeFilter::keepOnlyRecent() noexcept
{
    std::array<double, kRecent> recent;
    // Adding kRequests keeps the index from going negative: with next_ at 1, k = 3 reads slot 13.
    for (int k = 0; k < kRecent; ++k)
        recent[std::size_t(k)] = offsets_[std::size_t((next_ - 1 - k + kRequests) % kRequests)];
    const double recentEarliest = *std::min_element(recent.begin(), recent.end());
    if (recentEarliest - earliest_ <= std::max(requestMicros_ / 2, kLateWakeUpMicros))
        return;
    // Reversed to oldest first, so that writing on at slot kRecent keeps the ring in order.
    std::copy(recent.rbegin(), recent.rend(), offsets_.begin());
    count_ = next_ = kRecent;
    earliest_ = recentEarliest;
}

double OutputTimeFilter::timeOf(std::uint64_t frame) const noexcept
{
    if (count_ == 0)
        return 0.0;
    return earliest_ + double(frame) * 1e6 / rate_;
}
