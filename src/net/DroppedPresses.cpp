#include "DroppedPresses.h"

#include "ControlProtocol.h"

namespace {

bool isPress(const ControlDatagram& datagram)
{
    const auto command = static_cast<ControlCommand>(datagram.command);
    return command == ControlCommand::Press || command == ControlCommand::PressWithVelocity;
}

bool isRelease(const ControlDatagram& datagram)
{
    return static_cast<ControlCommand>(datagram.command) == ControlCommand::Release;
}

} // namespace

void DroppedPresses::dropped(const ControlDatagram& datagram)
{
    // A dropped release changes nothing: the pad is still held as far as
    // the sound is concerned, and its next release must reach it.
    if (isPress(datagram))
        pads_[datagram.value] |= PressDropped;
}

bool DroppedPresses::handOn(const ControlDatagram& datagram)
{
    quint8& pad = pads_[datagram.value];
    if (isPress(datagram)) {
        pad = Held;
        return true;
    }
    if (!isRelease(datagram))
        return true;
    const bool orphan = pad == PressDropped;
    pad = 0;
    return !orphan;
}
