// MIDI messages as a device may send them, through the MIDI input's decoding
// and its queue to the event loop, and on to the note map of a preset with
// midinote keys. The first byte picks the channel listened to (0 to 17, 17
// being none), the rest is messages, each a length byte and that many bytes.
#include "FuzzHome.h"
#include "MidiInput.h"
#include "MidiPadMap.h"

#include <QCoreApplication>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kChannelChoices = 18;

QCoreApplication* application = nullptr;
FuzzHome* home = nullptr;
MidiPadMap* map = nullptr;
std::array<MidiInput*, kChannelChoices> inputs{};
std::vector<MidiNoteEvent> expected; // what the decoder alone makes of the messages
std::size_t delivered = 0;

bool same(const MidiNoteEvent& a, const MidiNoteEvent& b)
{
    return a.channel == b.channel && a.note == b.note && a.velocity == b.velocity;
}

void play(const MidiNoteEvent& event, int channel)
{
    // What reaches the pads is a note the map can look up, of the channel
    // listened to, and the notes come in the order they were sent.
    if (event.note > 127 || event.velocity > 127 || event.channel > 15 ||
        (channel != 0 && event.channel + 1 != channel) || delivered >= expected.size() ||
        !same(event, expected[delivered]))
        std::abort();
    volatile std::size_t pads = map->padsOf(event.note).size();
    (void)pads;
    ++delivered;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    silenceConsoleLog();
    application = new QCoreApplication(*argc, *argv);
    home = new FuzzHome("", "[Global]\ncolumns=4\nrows=4\n[button2x1]\nmidinote=40\n[button3x1]\nmidinote=\n");
    map = new MidiPadMap(MidiPadMap::fromPreset(4, 4));
    for (int channel = 0; channel < kChannelChoices; ++channel)
        inputs[std::size_t(channel)] =
            new MidiInput([channel](const MidiNoteEvent& event) { play(event, channel); }, channel);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int channel = data[0] % kChannelChoices;
    MidiInput& input = *inputs[std::size_t(channel)];
    MidiNoteDecoder reference(channel);
    expected.clear();
    delivered = 0;
    const std::uint64_t droppedBefore = input.droppedNotes();
    for (std::size_t at = 1; at < size;) {
        const std::size_t length = std::min<std::size_t>(data[at], size - at - 1);
        reference.decode(data + at + 1, length, [](const MidiNoteEvent& event) { expected.push_back(event); });
        input.take(data + at + 1, length);
        at += 1 + length;
    }
    // Every note reaches the event loop, or is counted as dropped when more
    // came at once than the queue holds; those that arrive are the first.
    for (int i = 0; i < 8 && delivered + (input.droppedNotes() - droppedBefore) < expected.size(); ++i)
        QCoreApplication::processEvents();
    if (delivered + (input.droppedNotes() - droppedBefore) != expected.size())
        std::abort();
    return 0;
}
