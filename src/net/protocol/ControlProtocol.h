#pragma once

// The control datagram as it travels between a pad controller and the
// server: a command byte, a 16-bit little-endian value (the button number, or
// the length of the preset name) and, for a preset change, the name's bytes,
// one per character (ISO 8859-1); a press with velocity carries one more
// byte, the velocity. Plain C++ on purpose, so that a controller
// written without Qt (tambrix-send, the benchmarks) encodes exactly what the
// server decodes.

#include "Velocity.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The first byte of a control datagram. Any other value means nothing.
enum class ControlCommand : std::uint8_t {
    Press = 1,
    Release = 2,
    Hello = 3,
    Bye = 4,
    PresetChange = 5,
    // A press with a velocity byte after the button number.
    PressWithVelocity = 6,
    // One byte after it: 1 starts a recording of the mix, 0 ends it.
    Record = 7,
};

// The command byte and the two bytes of the value.
constexpr std::size_t kControlHeaderBytes = 3;
// The longest preset name the 16-bit length field can announce.
constexpr std::size_t kMaxPresetNameBytes = 65535;

// What a datagram carries, as raw numbers: the command byte is kept as it
// came, since a byte that names no command must still be told apart.
struct ControlFields
{
    std::uint8_t command = 0;
    std::uint16_t value = 0;
    // 1 to 127: the byte of a press with velocity, brought into that range (a
    // missing byte means full velocity); full velocity for every other command.
    int velocity = kFullVelocity;
    // Preset change only: the name's bytes, pointing into the datagram.
    std::string_view nameBytes;
};

// Reads a datagram as far as it goes. Missing bytes of the command and the
// value count as 0 (two bytes set only the low byte of the value); bytes after
// those the command uses are ignored. A preset change that announces more name
// bytes than it carries takes the bytes that are there.
ControlFields decodeControlDatagram(std::string_view bytes);

std::string encodeControlDatagram(ControlCommand command, std::uint16_t value);

// A press with velocity; `velocity` is brought into 1 to 127.
std::string encodePressWithVelocity(std::uint16_t button, int velocity);
// The two bytes of a recording's start (on) or end.
std::string encodeRecord(bool on);

// `latin1Name` holds one byte per character and is at most
// kMaxPresetNameBytes long; the caller checks both.
std::string encodePresetChange(std::string_view latin1Name);
