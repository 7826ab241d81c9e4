#pragma once

#include <cstddef>
#include <cstdint>

// A note-on or note-off as it reaches the pads from MIDI input. A note-on
// at velocity 0 is a note-off, as MIDI defines it; a note-off's own
// velocity (its release speed) means nothing to a pad and is not kept.
struct MidiNoteEvent
{
    std::uint8_t channel = 0;  // 0 to 15 (MIDI channels 1 to 16)
    std::uint8_t note = 0;     // 0 to 127
    std::uint8_t velocity = 0; // 1 to 127 for a note-on, 0 for a note-off
};

// Takes the note-ons and note-offs out of the bytes of one MIDI message as the
// MIDI library hands them over, and nothing else. Whatever a device sends is
// safe here: system exclusive of any length (also when it is cut off or
// never ended), real-time bytes (clock, active sensing) between the bytes of
// a note, system common messages, controllers and every other channel
// message are skipped; several notes in one message under one status byte
// (running status) each count; data bytes without a status byte before them
// in the same message are ignored, since a message stands alone and a status
// left over from another one could turn them into notes nobody played.
// No allocation, lock or exception: it runs on the MIDI library's thread,
// which on JACK is the real-time process thread.
class MidiNoteDecoder
{
public:
    // channel: 0 listens to all channels, 1 to 16 to that one only; any other
    // number listens to none.
    explicit MidiNoteDecoder(int channel) noexcept;

    // Starts a new message: what the last one left open is forgotten.
    void reset() noexcept;
    // Takes the next byte of the message; true when it completed a note
    // event of the channel listened to, which event() then holds.
    bool feed(std::uint8_t byte) noexcept;
    const MidiNoteEvent& event() const noexcept { return event_; }

    // Every note event of one message, in order, handed to sink.
    template<typename Sink> void decode(const std::uint8_t* bytes, std::size_t size, Sink&& sink) noexcept
    {
        reset();
        for (std::size_t i = 0; i < size; ++i)
            if (feed(bytes[i]))
                sink(event_);
    }

private:
    int channel_;
    std::uint8_t status_ = 0; // the running channel status, 0 for none
    bool haveNote_ = false;   // the first data byte of a note came
    std::uint8_t note_ = 0;
    MidiNoteEvent event_;
};
