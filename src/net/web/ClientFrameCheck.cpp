#include "ClientFrameCheck.h"

#include <algorithm>

std::size_t ClientFrameCheck::feed(const std::uint8_t* bytes, std::size_t size)
{
    std::size_t i = 0;
    while (i < size) {
        switch (state_) {
        // The handshake's head and a frame's payload are passed over alike.
        case State::Head:
        case State::Payload: {
            const std::uint64_t skip = std::min<std::uint64_t>(remaining_, size - i);
            i += static_cast<std::size_t>(skip);
            remaining_ -= skip;
            if (remaining_ == 0)
                state_ = State::FrameStart;
            break;
        }
        case State::FrameStart:
            ++i; // FIN, reserved bits, opcode: Qt judges them
            state_ = State::Length;
            break;
        case State::Length: {
            const std::uint8_t byte = bytes[i];
            if (!(byte & 0x80)) {
                state_ = State::Unmasked;
                return i == 0 ? 0 : i - 1; // the frame began with the byte before, if in this call
            }
            ++i;
            const std::uint8_t length = byte & 0x7f;
            remaining_ = length;
            lengthBytes_ = length == 126 ? 2 : length == 127 ? 8 : 0;
            if (lengthBytes_ > 0) {
                remaining_ = 0;
                state_ = State::LongLength;
            } else {
                state_ = State::Mask;
            }
            break;
        }
        case State::LongLength:
            remaining_ = (remaining_ << 8) | bytes[i++];
            if (--lengthBytes_ == 0)
                state_ = State::Mask;
            break;
        case State::Mask:
            // Four key bytes, then the payload; remaining_ holds its length
            // until the key has passed.
            ++i;
            if (++lengthBytes_ == 4) {
                lengthBytes_ = 0;
                state_ = remaining_ > 0 ? State::Payload : State::FrameStart;
            }
            break;
        case State::Unmasked:
            return 0;
        }
    }
    return size;
}
