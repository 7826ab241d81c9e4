/*
 * Converts between control datagrams and plain fields, keeping no state. The encoders for a
 * velocity press and a preset change append to the common three-byte header; a recording's message
 * is built separately, one byte shorter.
 */
#include "ControlProtocol.h"

#include <algorithm>

ControlFields decodeControlDatagram(std::string_view bytes)
{
    ControlFields fields;
    // Without the unsigned cast, a byte such as 0xC8 could widen to a negative number where char
    // is signed.
    const auto byteAt = [bytes](std::size_t index) { return static_cast<std::uint8_t>(bytes[index]); };
    const std::size_t size = bytes.size();

    if (size > 0)
        fields.command = byteAt(0);
    if (size > 1)
        fields.value = byteAt(1);
    // Bytes 0x2C, 0x01 give 0x2C | 0x100 = 300.
    if (size > 2)
        fields.value |= static_cast<std::uint16_t>(byteAt(2) << 8);

    if (fields.command == static_cast<std::uint8_t>(ControlCommand::PressWithVelocity) && size > kControlHeaderBytes)
        fields.velocity = clampVelocity(byteAt(kControlHeaderBytes));

    // The size test also keeps substr's start in range; the view lasts only as long as the
    // caller's buffer.
    if (fields.command == static_cast<std::uint8_t>(ControlCommand::PresetChange) && size > kControlHeaderBytes)
        fields.nameBytes =
            bytes.substr(kControlHeaderBytes, std::min<std::size_t>(fields.value, size - kControlHeaderBytes));
    return fields;
}

std::string encodeControlDatagram(ControlCommand command, std::uint16_t value)
{
    std::string bytes(kControlHeaderBytes, '\0');
    bytes[0] = static_cast<char>(command);
    bytes[1] = static_cast<char>(value & 0xff);
    bytes[2] = static_cast<char>(value >> 8);
    return bytes;
}

std::string encodePressWithVelocity(std::uint16_t button, int velocity)
{
    std::string bytes = encodeControlDatagram(ControlCommand::PressWithVelocity, button);
    bytes.push_back(static_cast<char>(clampVelocity(velocity)));
    return bytes;
}

std::string encodeRecord(bool on)
{
    // Braces make two characters; parentheses would mean a count and a fill character.
    return std::string{static_cast<char>(ControlCommand::Record), static_cast<char>(on ? 1 : 0)};
}

std::string encodePresetChange(std::string_view latin1Name)
{
    // A length of 65536 would wrap to 0 here and decode as an empty name.
    std::string bytes =
        encodeControlDatagram(ControlCommand::PresetChange, static_cast<std::uint16_t>(latin1Name.size()));
    bytes.append(latin1Name);
    return bytes;
}
