// MIDI lists in memory: what the parser makes of a list as written, and what
// a press or a release in MIDI mode reads from its pad and logs. No port is
// open, so nothing is sent: MidiButtonsTest hears two lists end to end at a
// real JACK port, including the low 8 bits a press keeps of each value.
#include "LogLines.h"
#include "LoggedDuring.h"
#include "MidiListParser.h"
#include "QSoundButtons.h"
#include "SettingsHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct ParsedByte
{
    const char* text;
    bool converts;
    uint value;
};
using Parsed = std::vector<std::vector<ParsedByte>>;

struct ParseCase
{
    const char* list;
    Parsed messages;
};

class MidiListParse : public testing::TestWithParam<ParseCase>
{ };

TEST_P(MidiListParse, ReadsEachByteAsWritten)
{
    const ParseCase& c = GetParam();
    const std::vector<MidiListMessage> parsed = parseMidiList(QString::fromUtf8(c.list));
    ASSERT_EQ(parsed.size(), c.messages.size()) << c.list;
    for (std::size_t m = 0; m < parsed.size(); ++m) {
        ASSERT_EQ(parsed[m].size(), c.messages[m].size()) << c.list << ", message " << m;
        for (std::size_t b = 0; b < parsed[m].size(); ++b) {
            const MidiListByte& got = parsed[m][b];
            const ParsedByte& want = c.messages[m][b];
            EXPECT_EQ(got.text, QString::fromUtf8(want.text)) << c.list << ", message " << m << ", byte " << b;
            EXPECT_EQ(got.converts, want.converts) << c.list << ", message " << m << ", byte " << b;
            EXPECT_EQ(got.value, want.value) << c.list << ", message " << m << ", byte " << b;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, MidiListParse,
    testing::Values(ParseCase{"0x90,60,127|0x80,60,0",
                              {{{"0x90", true, 0x90}, {"60", true, 60}, {"127", true, 127}},
                               {{"0x80", true, 0x80}, {"60", true, 60}, {"0", true, 0}}}},
                    // The list ends at its first empty message.
                    ParseCase{"0x90,60,127||0x80,60,0", {{{"0x90", true, 0x90}, {"60", true, 60}, {"127", true, 127}}}},
                    ParseCase{"|0x90,60,127", {}}, ParseCase{"", {}},
                    ParseCase{"0x90,60,127|", {{{"0x90", true, 0x90}, {"60", true, 60}, {"127", true, 127}}}},
                    // Only a lower-case "0x" is hexadecimal; what does not convert is 0;
                    // values are kept whole (the press keeps their low 8 bits).
                    ParseCase{"0X90,60,127", {{{"0X90", false, 0}, {"60", true, 60}, {"127", true, 127}}}},
                    ParseCase{"144,,127", {{{"144", true, 144}, {"", false, 0}, {"127", true, 127}}}},
                    ParseCase{"0x90,300,0x7F", {{{"0x90", true, 0x90}, {"300", true, 300}, {"0x7F", true, 0x7F}}}},
                    ParseCase{"0x90,xyz,-1", {{{"0x90", true, 0x90}, {"xyz", false, 0}, {"-1", false, 0}}}},
                    ParseCase{"0xFA", {{{"0xFA", true, 0xFA}}}},
                    ParseCase{"0xB0,123,0|0xFC",
                              {{{"0xB0", true, 0xB0}, {"123", true, 123}, {"0", true, 0}}, {{"0xFC", true, 0xFC}}}}));

// A pad in MIDI mode, in a home of its own, with the default 5 x 7 grid.
struct PadCase
{
    const char* keys; // the group of button 1
    bool press;       // press, or release
    std::vector<const char*> lines;
};

class MidiPadEvent : public testing::TestWithParam<PadCase>
{ };

TEST_P(MidiPadEvent, ReadsItsListAndLogsItsMessages)
{
    const PadCase& c = GetParam();
    SettingsHome home(QStringLiteral("[System]\ndeveloper=true"),
                      QStringLiteral("[Global]\nusemidi=true\n[button1x1]\n") + QString::fromUtf8(c.keys) +
                          QStringLiteral("\n"));
    QSoundButtons buttons(nullptr);
    buttons.rows = 7;
    buttons.columns = 5;
    const QStringList lines = logLines(loggedDuring([&] { c.press ? buttons.play(1) : buttons.stop(1); }));

    QStringList expected;
    for (const char* line : c.lines)
        expected << QString::fromUtf8(line);
    EXPECT_EQ(lines, expected) << c.keys;
}

INSTANTIATE_TEST_SUITE_P(
    Pads, MidiPadEvent,
    testing::Values(PadCase{"midiplay=\"0x90,60,127|0x80,60,0\"",
                            true,
                            {"buttons.midi.play: midiplay=0x90,60,127", "buttons.midi.play: midiplay=0x80,60,0"}},
                    PadCase{"midiplay=\"0x90,60,127||0x80,60,0\"", true, {"buttons.midi.play: midiplay=0x90,60,127"}},
                    PadCase{"midiplay=\"|0x90,60,127\"", true, {}},
                    PadCase{"midiplay=\"0x90,60,127|\"", true, {"buttons.midi.play: midiplay=0x90,60,127"}},
                    PadCase{"midiplay=\"0X90,60,127\"", true, {"buttons.midi.play: midiplay=0X90,60,127"}},
                    PadCase{"midiplay=\"144,,127\"", true, {"buttons.midi.play: midiplay=144,,127"}},
                    PadCase{"midiplay=\"0x90,300,0x7F\"", true, {"buttons.midi.play: midiplay=0x90,300,0x7F"}},
                    PadCase{"midiplay=\"0x90,xyz,-1\"", true, {"buttons.midi.play: midiplay=0x90,xyz,-1"}},
                    PadCase{"midiplay=0xFA", true, {"buttons.midi.play: midiplay=0xFA"}},
                    // Unquoted, the list reads as a list of settings, not as text: empty.
                    PadCase{"midiplay=0x90,60,127", true, {}}, PadCase{"midiplay=", true, {}},
                    // The sound keys mean nothing in MIDI mode.
                    PadCase{"action=play\ndata=!a.wav", true, {}}, PadCase{"action=stopall", true, {}},
                    PadCase{"midistop=\"0x80,60,0\"", false, {"buttons.midi.stop: midistop=0x80,60,0"}},
                    PadCase{"midistop=\"0xB0,123,0|0xFC\"",
                            false,
                            {"buttons.midi.stop: midistop=0xB0,123,0", "buttons.midi.stop: midistop=0xFC"}},
                    PadCase{"midiplay=\"0x90,60,127\"\nstoppolicy=1\nloop=on", false, {}},
                    PadCase{"midistop=\"0x80,60,0\"", true, {}}));

} // namespace
