#pragma once

#include <cstddef>
#include <cstdint>

// Follows the bytes a WebSocket client sends, from the first byte of its
// handshake (headLength bytes, passed over) on, and finds the first frame that is not masked: the standard
// requires a client to mask every frame and a server to close the connection
// on one that is not (Qt's WebSocket takes them). Only the frame headers are
// read; a payload is skipped, however it comes in pieces. Plain C++, so it
// can be tested and fuzzed on its own.
class ClientFrameCheck
{
public:
    explicit ClientFrameCheck(std::size_t headLength)
        : remaining_(headLength)
    {
        if (headLength == 0)
            state_ = State::FrameStart;
    }

    // Takes the next bytes of the stream; returns how many of them come
    // before the first byte of an unmasked frame (size when all are fine).
    // Once one has been found, every later call returns 0.
    std::size_t feed(const std::uint8_t* bytes, std::size_t size);

    bool unmaskedFound() const { return state_ == State::Unmasked; }

private:
    enum class State { Head, FrameStart, Length, LongLength, Mask, Payload, Unmasked };

    State state_ = State::Head;
    int lengthBytes_ = 0;         // of the extended length or the mask key, still to come or passed
    std::uint64_t remaining_ = 0; // bytes of the handshake, or of the payload, still to come
};
