#include "ControlDatagram.h"

ControlDatagram parseControlDatagram(const QByteArray& bytes)
{
    ControlDatagram datagram;
    const auto byteAt = [&bytes](int index) { return static_cast<quint8>(bytes.at(index)); };
    const int size = bytes.size();

    if (size > 0)
        datagram.command = byteAt(0);
    if (size > 1)
        datagram.value = byteAt(1);
    if (size > 2)
        datagram.value |= static_cast<quint16>(byteAt(2) << 8);

    if (datagram.command == static_cast<quint8>(ControlCommand::PresetChange) && size > 3)
        datagram.name = QString::fromLatin1(bytes.constData() + 3, qMin<int>(datagram.value, size - 3));
    return datagram;
}
