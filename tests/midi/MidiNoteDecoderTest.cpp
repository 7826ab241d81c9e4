/*
 * Checks in memory, without a JACK server or a port, how raw MIDI bytes become note events and how
 * a text picks an input port. The decoder tests pass whole messages to decode(), which calls back
 * once for each note it finds; decoded() turns those calls into one string, so a table row can
 * state the number, order and content of the events together. The port test gives pickMidiPort() a
 * fixed list of names and expects an index, or -1 for no match.
 */
#include "MidiNoteDecoder.h"
#include "MidiInput.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// "c<channel> n<note> v<velocity>" for each event, channels counted from 1.
std::string decoded(int channel, const Bytes& message)
{
    // A new decoder for each call, so no table row can depend on the one before it.
    MidiNoteDecoder decoder(channel);
    std::string events;
    decoder.decode(message.data(), message.size(), [&events](const MidiNoteEvent& event) {
        events += (events.empty() ? "" : " ") + std::string("c") + std::to_string(event.channel + 1) + " n" +
                  std::to_string(event.note) + " v" + std::to_string(event.velocity);
    });
    return events;
}

TEST(MidiNoteDecoder, TakesOnlyTheNotesOfTheChannelListenedTo)
{
    Bytes longSysex(10000, 0x42);
    longSysex.front() = 0xF0;
    longSysex.back() = 0xF7;
    Bytes sysexThenNote = longSysex;
    // Appended to the same message, so the decoder has to find the note behind 10000 bytes of
    // sysex in a single call.
    sysexThenNote.insert(sysexThenNote.end(), {0x99, 36, 100});

    struct Case
    {
        const char* name;
        int channel;
        Bytes message;
        const char* events;
    };
    // Channel 0 listens to all channels, 1 to 16 to one. A note-off is reported as velocity 0,
    // whichever way it was sent. Real-time bytes such as 0xF8 leave a note in progress intact,
    // while system common ones end running status: after 0xF2, the bytes 62, 100 give no event.
    const Case cases[] = {
        {"note-on", 0, {0x90, 60, 100}, "c1 n60 v100"},
        {"note-on, channel 10", 0, {0x99, 36, 127}, "c10 n36 v127"},
        {"note-on at velocity 0 is a note-off", 0, {0x99, 36, 0}, "c10 n36 v0"},
        {"note-off keeps no release velocity", 0, {0x89, 36, 64}, "c10 n36 v0"},
        {"the channel listened to", 10, {0x99, 36, 100}, "c10 n36 v100"},
        {"another channel", 10, {0x98, 36, 100}, ""},
        {"another channel's note-off", 1, {0x81, 36, 0}, ""},
        {"channel 16", 16, {0x9F, 1, 2}, "c16 n1 v2"},
        {"a channel that does not exist hears nothing", 17, {0x90, 60, 100}, ""},
        {"running status: two notes under one status", 0, {0x99, 36, 100, 38, 90}, "c10 n36 v100 c10 n38 v90"},
        {"running status into a note-off", 0, {0x99, 36, 100, 36, 0}, "c10 n36 v100 c10 n36 v0"},
        {"data without a status of its own", 0, {36, 100}, ""},
        {"a note cut short", 0, {0x90, 60}, ""},
        {"a status alone", 0, {0x90}, ""},
        {"clock inside a note", 0, {0x90, 0xF8, 60, 0xFE, 100}, "c1 n60 v100"},
        {"controller, program, pitch bend, pressure",
         0,
         {0xB0, 7, 100, 0xC0, 5, 0xE0, 0, 64, 0xD0, 9, 0xA0, 60, 3},
         ""},
        {"controller data under running status", 0, {0xB0, 7, 100, 60, 100}, ""},
        {"a long sysex", 0, longSysex, ""},
        {"a note after a sysex", 0, sysexThenNote, "c10 n36 v100"},
        {"a sysex never ended", 0, {0xF0, 0x90, 60}, ""},
        {"a status ends a sysex", 0, {0xF0, 1, 2, 0x90, 60, 100}, "c1 n60 v100"},
        {"system common cancels running status", 0, {0x90, 60, 100, 0xF2, 1, 2, 62, 100}, "c1 n60 v100"},
        {"song select data is no note", 0, {0x90, 0xF3, 60, 100}, ""},
        {"a stray end of sysex", 0, {0xF7, 60, 100}, ""},
        {"empty", 0, {}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decoded(c.channel, c.message), c.events) << c.name;
}

// The status of one message does not carry into the next: the library hands
// messages over one by one, and a second message of bare data bytes is
// nothing anyone played.
TEST(MidiNoteDecoder, EachMessageStandsAlone)
{
    MidiNoteDecoder decoder(0);
    int events = 0;
    const Bytes first = {0x90, 60};
    // If the status and note 60 were kept, 100 would complete that note and 62, 100 would make
    // another under running status, giving 2 events instead of 0.
    const Bytes second = {100, 62, 100};
    decoder.decode(first.data(), first.size(), [&events](const MidiNoteEvent&) { ++events; });
    decoder.decode(second.data(), second.size(), [&events](const MidiNoteEvent&) { ++events; });
    EXPECT_EQ(events, 0);
}

TEST(MidiPortPick, ANumberOrAPartOfAName)
{
    const QStringList ports = {"Midi Through:Midi Through Port-0 14:0", "nanoPAD2:nanoPAD2 MIDI 1 24:0", "pads:out"};
    struct Case
    {
        const char* text;
        int port;
    };
    // A number is tried before a name: "2" gives port 2 although the name of port 1 contains a 2.
    // Names match in part and in either case, and "24:0" is no number, so it is looked up as a
    // name. Blank text picks nothing, though an empty string is part of every name.
    const Case cases[] = {
        {"0", 0},     {"2", 2},    {" 1 ", 1},  {"3", -1},    {"-1", -1}, {"nanopad", 1},
        {"PADS:", 2}, {"Port", 0}, {"24:0", 1}, {"korg", -1}, {"", -1},   {"   ", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pickMidiPort(ports, c.text), c.port) << c.text;
    // With no ports even number 0 is out of range.
    EXPECT_EQ(pickMidiPort({}, "0"), -1);
}

} // namespace
