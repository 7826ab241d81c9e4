#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The first byte of a control datagram. Any other value means nothing.
enum class ControlCommand : quint8 {
    Press = 1,
    Release = 2,
    Hello = 3,
    Bye = 4,
    PresetChange = 5,
};

// One control datagram as a controller sends it: a command byte, a 16-bit
// little-endian value (the button number, or the length of the preset name)
// and, for a preset change, the name bytes.
struct ControlDatagram
{
    quint8 command = 0;
    quint16 value = 0;
    // Preset change only: one character per byte, as ISO 8859-1.
    QString name;
};

// Reads a datagram as far as it goes. Missing bytes of the command and the
// value count as 0 (two bytes set only the low byte of the value); bytes after
// those the command uses are ignored. A preset change that announces more name
// bytes than it carries takes the bytes that are there.
ControlDatagram parseControlDatagram(const QByteArray& bytes);
