/*
 * Checks padLabel() against a table of pads: a trimmed label comes first, then in MIDI mode the
 * first message, otherwise the sample's file name or the action.
 */
#include "PadGrid.h"

#include <gtest/gtest.h>

namespace {

struct LabelCase
{
    const char* what;
    QString label, action, data, midiplay;
    bool midiMode;
    QString shown;
};

TEST(PadLabel, ShowsTheLabelElseWhatThePadPlays)
{
    // Only the last extension goes, so hat.open.wav shows hat.open. In MIDI mode a sample without
    // a message shows nothing.
    const LabelCase cases[] = {
        {"labelWins", " Kick ", "play", "!kit/kick.wav", "", false, "Kick"},
        {"sampleFileName", "", "play", "%kit%/snare.wav", "", false, "snare"},
        {"presetFolderMark", "", "play", "!tone.wav", "", false, "tone"},
        {"windowsSeparators", "", "play", "C:\\kits\\hat.open.wav", "", false, "hat.open"},
        {"noExtension", "", "play", "samples/crash", "", false, "crash"},
        {"hiddenFileKeepsItsName", "", "play", ".wav", "", false, ".wav"},
        {"stopPad", "", "stop", "1x1,2x1", "", false, "stop"},
        {"emptyPad", "", "", "", "", false, ""},
        {"midiFirstMessage", "", "", "", "0x99,36,120|0x99,49,120", true, "0x99,36,120"},
        {"midiIgnoresSample", "", "play", "kick.wav", "", true, ""},
        {"midiLabel", "Crash", "", "", "0x99,49,100", true, "Crash"},
    };
    // EXPECT lets the remaining cases run after a mismatch, and c.what names the one that failed.
    for (const LabelCase& c : cases)
        EXPECT_EQ(padLabel(c.label, c.action, c.data, c.midiplay, c.midiMode), c.shown) << c.what;
}

} // namespace
