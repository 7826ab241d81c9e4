#pragma once

#include "ServerProcess.h"
#include "TestHome.h"

#include <QString>

// A home directory of its own holding a 4 x 4 sound preset, "soak", whose
// samples are synthesised here, with the server on the JACK output. The pads
// cover the ways a press and a release reach the mixer:
//
//   pads 1-8    one-shot hits of 60 to 235 ms; every press starts a new voice
//               and the release does nothing (a drum kit)
//   pads 9-12   one tone at four notes, held: the release stops it and the next
//               press cuts the previous voice (stoppolicy=1, channelmode=reuse)
//   pads 13-16  loops held like the notes; the release ends the loop
//
// Every sample peaks at half of full scale and plays at volume 0.5. The mixer
// works in blocks of `blockFrames` ([System] bufferlength), two of them
// buffered as in the demo home; on JACK the period sets the delay.
class SoakKit
{
public:
    static constexpr int pads = 16;

    // serverKeys: more lines for [Server] of tambrix.ini (webport=0, say).
    SoakKit(quint16 port, int blockFrames, const QByteArray& serverKeys = QByteArray(), bool developer = false);

    QString home() const { return home_.path(); }

private:
    TestHome home_;
};
