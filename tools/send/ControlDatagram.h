#pragma once

// The datagrams the Tambrix server listens for: a command byte, a 16-bit
// little-endian value and, for a preset change, the name's bytes.

#include <cstdint>
#include <string>

namespace controller {

enum class ControlCommand : std::uint8_t {
    Press = 1,
    Release = 2,
    Hello = 3,
    Bye = 4,
    PresetChange = 5,
};

// The largest name the 16-bit length field can announce.
constexpr std::size_t maxPresetNameBytes = 65535;

std::string controlDatagram(ControlCommand command, std::uint16_t value);

// `latin1Name` holds one byte per character (ISO 8859-1) and is at most
// maxPresetNameBytes long; the caller checks both.
std::string presetDatagram(const std::string& latin1Name);

} // namespace controller
