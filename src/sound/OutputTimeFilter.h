#pragma once

#include <array>
#include <cstdint>

// When the frames of an output leave for the device, on a clock of
// microseconds, from the moments its render requests are served.
//
// A request for the frames from `frame` on is served some time after the
// device wanted them: the audio thread wakes late by a scheduling delay that
// varies from request to request, never early. The earliest of the recent
// requests, against the frames' own rate, is the closest to the device's
// time; a plain reading of the clock at each request would let every delay
// move the beats. Fixed storage: the audio thread calls it.
class OutputTimeFilter
{
public:
    // Requests looked back over; at 256 frames a request that is a third of
    // a second at 48 kHz, enough to catch one that was served on time.
    static constexpr int kRequests = 64;
    // An output that skipped a request (an xrun) plays every frame after it
    // that much later: once this many requests in a row all came more than
    // half a request later than the earliest, only they count.
    static constexpr int kRecent = 8;

    // A request for frames from `frame` on, served at `micros`. A rate
    // change or a clock that went back (a new sound system) starts over.
    void serve(std::uint64_t frame, int rate, std::int64_t micros) noexcept;
    // When `frame` leaves, in microseconds of the same clock; 0 before any
    // request was served.
    double timeOf(std::uint64_t frame) const noexcept;

private:
    void keepOnlyRecent() noexcept;

    std::array<double, kRequests> offsets_{}; // micros minus the request's frame in micros
    int count_ = 0;
    int next_ = 0;
    int rate_ = 0;
    std::uint64_t lastFrame_ = 0;
    double requestMicros_ = 0.0; // the length of the last request
    double earliest_ = 0.0;
};
