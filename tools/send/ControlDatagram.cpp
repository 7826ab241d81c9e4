/*
 * Builds three-byte datagrams with the value's low byte first, so 300 goes out as 0x2c, 0x01; a
 * preset's value is its name's length.
 */
#include "ControlDatagram.h"

namespace controller {

std::string controlDatagram(ControlCommand command, std::uint16_t value)
{
    std::string bytes(3, '\0');
    bytes[0] = static_cast<char>(command);
    bytes[1] = static_cast<char>(value & 0xff);
    bytes[2] = static_cast<char>(value >> 8);
    return bytes;
}

std::string presetDatagram(const std::string& latin1Name)
{
    return controlDatagram(ControlCommand::PresetChange, static_cast<std::uint16_t>(latin1Name.size())) + latin1Name;
}

} // namespace controller
