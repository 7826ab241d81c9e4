#pragma once

// Writes the MIDI output ports of every back end this RtMidi build has. The
// one RtMidi picks by itself comes first, in the usual form
//   RTMidi version: 5.0.0 (bundled with 'alsa')
//   ------------------------
//   There is 1 MIDI output port available.
//   Output Port #0: ...
// and every other back end follows under a line of its own, "MIDI back end
// 'jack':", with its ports numbered as [System] midiapi=jack numbers them.
// An error of one back end (no ALSA sequencer, say) is logged as
// "Rtmidi error: ..." and the listing goes on with the next: a user who asks
// for the ports wants to see the back ends that do work.
void listMidiPortsOfEveryBackend();
