#pragma once

#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWebSocket>
#include <QtGlobal>

#include <functional>

// A pad page as the server sees it, from Qt's WebSocket client: it opens the
// page's WebSocket with the token the served page carries and keeps every
// JSON text it is sent, in order, with the time it came.
class PageSocketClient
{
public:
    // webPort: the page's port; the WebSocket is the one above.
    explicit PageSocketClient(quint16 webPort);

    bool connected(int milliseconds = 10000);
    // Out at once: a test may then wait on the server's output.
    void sendText(const QString& text);
    void sendBinary(const QByteArray& bytes);

    // The first message that matches after the last one found (or from the
    // first), waiting up to the timeout; an empty object if none came.
    QJsonObject waitFor(const std::function<bool(const QJsonObject&)>& match, int milliseconds = 10000);
    QJsonObject waitForType(const QString& type, int milliseconds = 10000);

    QList<QJsonObject> messages;
    QList<qint64> arrived; // ms since the client was made

private:
    QWebSocket socket_;
    QElapsedTimer clock_;
    int seen_ = 0;
};

// Runs the event loop until done() or the timeout; whether done.
bool pumpUntil(const std::function<bool()>& done, int milliseconds = 10000);
