#pragma once

#include "MidiNoteDecoder.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

class ControlHandler;
class MidiInput;
class MidiPadMap;
class QSoundButtons;

// The pads played from a MIDI input port: [System] midiin names the port (a
// number as the start-up lists them, or a part of its name; empty: no MIDI
// input), [System] midichannel the channel listened to (0, the default: all;
// 1 to 16: that one), [System] midiapi the MIDI system, as for the output.
// A note-on presses the pads its note plays (MidiPadMap) at its velocity, a
// note-off (or a note-on at velocity 0) releases what that note pressed;
// everything goes through the one control handler, on the event loop, so a
// pad hit from MIDI plays and shows like any other.
//
// It also does MIDI learn for the handler: after learn(N) the next note-on is
// stored as [buttonCxR] midinote of pad N in preset.ini (a line edit, through
// the checked write), the map follows at once, and that hit plays nothing.
//
// A port that cannot be opened is said in the log and the server plays on
// without MIDI input, in sound mode and in MIDI mode alike.
class MidiPadInput
{
public:
    // Opens the input [System] midiin names; null when it is empty or the
    // port could not be opened (the log says why). ownOutput: in MIDI mode,
    // the names of the ports the server's MIDI output sends to and from,
    // which the input must not listen to: the pads would play their own
    // notes back for ever.
    static std::unique_ptr<MidiPadInput> start(ControlHandler* handler, QSoundButtons* buttons, MidiPadMap& map,
                                               const QString& presetPath, const QStringList& ownOutput);
    ~MidiPadInput();

    MidiPadInput(const MidiPadInput&) = delete;
    MidiPadInput& operator=(const MidiPadInput&) = delete;

    // On the event loop: one note from the input.
    void play(const MidiNoteEvent& event);
    // Arms learn for pad button (0: cancels).
    void learn(int button);

private:
    MidiPadInput(ControlHandler* handler, QSoundButtons* buttons, MidiPadMap& map, const QString& presetPath);
    void store(int button, int note);

    ControlHandler* handler_; // not owned
    QSoundButtons* buttons_;  // not owned
    MidiPadMap& map_;
    QString presetPath_;
    int learning_ = 0;
    // Notes whose note-on was taken by learn: their note-off is not a release.
    QHash<int, bool> learnedHits_;
    // The pads each sounding note (channel * 128 + note) pressed.
    QHash<int, std::vector<int>> sounding_;
    std::unique_ptr<MidiInput> input_;
};
