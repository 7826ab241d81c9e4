/*
 * Decodes a received datagram through a view of its bytes, without copying them first, and turns
 * the resulting fields into Qt types for the command handler.
 */
#include "ControlDatagram.h"

ControlDatagram parseControlDatagram(const QByteArray& bytes)
{
    const ControlFields fields =
        decodeControlDatagram(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    ControlDatagram datagram;
    datagram.command = fields.command;
    datagram.value = fields.value;
    datagram.velocity = fields.velocity;
    if (!fields.nameBytes.empty())
        datagram.name = QString::fromLatin1(fields.nameBytes.data(), static_cast<int>(fields.nameBytes.size()));
    return datagram;
}
