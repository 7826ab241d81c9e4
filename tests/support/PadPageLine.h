#pragma once

// The start-up line of the pad page, for tests that read the whole start-up.
// The address in it is the machine's own, so it is compared as ADDR.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

inline QString padPageLine(const QString& port, const QString& socketPort)
{
    return "Pad page: open http://ADDR:" + port + "/ in a browser (its WebSocket is on port " + socketPort + ")";
}

inline QStringList withPadPageAddressHidden(QStringList lines)
{
    static const QRegularExpression address(QStringLiteral("^(Pad page: open http://)[^/]+(:\\d+/)"));
    for (QString& line : lines)
        line.replace(address, QStringLiteral("\\1ADDR\\2"));
    return lines;
}
