/*
 * Fetches the pad page with a blocking HTTP request, cuts the token out of its meta tag and builds
 * the WebSocket address from it.
 */
#include "PadPageToken.h"

#include <QRegularExpression>
#include <QTcpSocket>

QString padPageToken(quint16 webPort)
{
    QTcpSocket http;
    http.connectToHost(QStringLiteral("127.0.0.1"), webPort);
    if (!http.waitForConnected(5000))
        return QString();
    http.write("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(webPort) + "\r\nConnection: close\r\n\r\n");
    QByteArray page;
    // The request asks the server to close the connection, so the disconnect ends this loop
    // without a last wait of 5 seconds.
    while (http.waitForReadyRead(5000))
        page += http.readAll();
    page += http.readAll();
    static const QRegularExpression meta(QStringLiteral("<meta name=\"tambrix-token\" content=\"([0-9a-f]+)\">"));
    return meta.match(QString::fromUtf8(page)).captured(1);
}

QUrl padSocketUrl(quint16 webPort, const QString& token)
{
    return QUrl("ws://127.0.0.1:" + QString::number(webPort + 1) + "/?token=" + token);
}
