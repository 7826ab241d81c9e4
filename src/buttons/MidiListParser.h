#pragma once

#include <QString>

#include <vector>

// One byte of a MIDI list as written: its text, whether that text converts
// and the value it converts to (0 when it does not).
struct MidiListByte
{
    QString text;
    bool converts;
    uint value;
};

using MidiListMessage = std::vector<MidiListByte>;

// A MIDI list is messages separated by "|", each made of byte values separated
// by ",": decimal, or hexadecimal with a lower-case "0x" prefix. The list ends
// at its first empty message. Nothing is rejected here: a press sends what it
// can (a byte that does not convert as 0, the low 8 bits of a value), and the
// kit checker reports what would be sent wrongly.
std::vector<MidiListMessage> parseMidiList(const QString& list);
