#pragma once

#include "ControlProtocol.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// One control datagram as the server handles it: the fields of the wire
// format, with a preset change's name read as ISO 8859-1 text.
struct ControlDatagram
{
    quint8 command = 0;
    quint16 value = 0;
    // Press with velocity: 1 to 127; full velocity for every other command.
    int velocity = kFullVelocity;
    // Preset change only: one character per byte.
    QString name;
};

// Reads a datagram as far as it goes, as decodeControlDatagram does.
ControlDatagram parseControlDatagram(const QByteArray& bytes);
