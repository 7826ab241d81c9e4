/*
 * Maps empty text to the dual-stack wildcard and leaves the rest to QHostAddress's parser.
 */
#include "ListenAddress.h"

std::optional<QHostAddress> listenAddressFromText(const QString& text)
{
    if (text.isEmpty())
        return QHostAddress(QHostAddress::Any);
    QHostAddress address;
    if (!address.setAddress(text))
        return std::nullopt;
    return address;
}
