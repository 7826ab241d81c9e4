#pragma once

#include <QString>
#include <QUrl>
#include <QtGlobal>

// The token that the pad page served on webPort carries, read from the page
// as a browser gets it (GET / on 127.0.0.1); empty when there is none.
QString padPageToken(quint16 webPort);

// The address of the page's WebSocket (one port above), with the token, as
// the page's own script builds it.
QUrl padSocketUrl(quint16 webPort, const QString& token);
inline QUrl padSocketUrl(quint16 webPort)
{
    return padSocketUrl(webPort, padPageToken(webPort));
}
