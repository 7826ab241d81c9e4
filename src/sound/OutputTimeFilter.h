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
    // Requests looked back over: enough to catch one that was served on
    // time, few enough that an output whose cycles now come a little later
    // (a JACK server that was late once goes on from there) is followed
    // soon, 85 ms at 256 frames a request at 48 kHz. Until then its starts
    // are heard late by as much.
    static constexpr int kRequests = 16;
    // An output that skipped requests (an xrun) plays every frame after them
    // that much later: once this many requests in a row all came more than
    // half a request, and more than kLateWakeUpMicros, later than the
    // earliest, only they count. Below that the window follows it.
    static constexpr int kRecent = 4;
    // Later than the audio thread wakes but for an xrun.
    static constexpr double kLateWakeUpMicros = 2000.0;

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
