#pragma once

#include "ControlDatagram.h"

#include <QtGlobal>

#include <vector>

// What the control queue's drops leave behind on each pad. A press dropped
// under a flood never sounded, so the release that follows it, if the pad's
// sound was already stopped by the release before, has nothing to stop:
// handling it would only stop that stopped channel again and log the sound
// system's refusal once per dropped press. A release after a press that was
// handled is always handed on, whatever was dropped between the two, so no
// held sound is ever left playing. Without drops every release is handed on,
// as it always was.
class DroppedPresses
{
public:
    // The queue dropped this datagram unhandled.
    void dropped(const ControlDatagram& datagram);

    // Whether the datagram, about to be handled, is to be handed on; false
    // only for a release that follows a dropped press on a pad whose last
    // handled press has been released already.
    bool handOn(const ControlDatagram& datagram);

private:
    enum : quint8 { Held = 1, PressDropped = 2 };
    // One entry per pad number the wire format can carry.
    std::vector<quint8> pads_ = std::vector<quint8>(65536, 0);
};
