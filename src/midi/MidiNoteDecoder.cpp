#include "MidiNoteDecoder.h"

namespace {

constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kFirstSystem = 0xF0;
constexpr std::uint8_t kFirstRealTime = 0xF8;

} // namespace

MidiNoteDecoder::MidiNoteDecoder(int channel) noexcept
    : channel_(channel)
{ }

void MidiNoteDecoder::reset() noexcept
{
    status_ = 0;
    haveNote_ = false;
}

bool MidiNoteDecoder::feed(std::uint8_t byte) noexcept
{
    // Real-time bytes may stand anywhere, even inside another message, and
    // change nothing around them.
    if (byte >= kFirstRealTime)
        return false;
    if (byte >= 0x80) {
        // Any other status ends what came before. System messages (system
        // exclusive and its end among them) cancel the running status, so
        // their data bytes, however many, are skipped until the next
        // channel status.
        status_ = byte < kFirstSystem ? byte : 0;
        haveNote_ = false;
        return false;
    }
    const std::uint8_t kind = status_ & 0xF0;
    if (kind != kNoteOn && kind != kNoteOff)
        return false;
    if (!haveNote_) {
        note_ = byte;
        haveNote_ = true;
        return false;
    }
    // The status stays: the next two data bytes are the next note.
    haveNote_ = false;
    const int channel = status_ & 0x0F;
    if (channel_ != 0 && channel_ != channel + 1)
        return false;
    event_.channel = static_cast<std::uint8_t>(channel);
    event_.note = note_;
    event_.velocity = kind == kNoteOn ? byte : 0;
    return true;
}
