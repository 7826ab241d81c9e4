#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWebSocket>
#include <QtGlobal>

#include <functional>

// A pad page as the server sees it, from Qt's WebSocket client: it opens the
// page's WebSocket with the token the served page carries, as the page's
// script does, and keeps every JSON text it is sent, with the time it came.
// The waits run the caller's event loop (QCoreApplication::processEvents).
class PadPageClient
{
public:
    static constexpr int kWaitMs = 10000;

    // webPort: the page's port; its WebSocket is the one above. origin: the
    // Origin header a browser would send for the page's site; none, as a
    // client that is not a browser sends none.
    explicit PadPageClient(quint16 webPort, const QString& origin = QString());

    QAbstractSocket::SocketState state() const { return socket_.state(); }
    bool connected();
    bool disconnected();
    // Turned away at the handshake: closed again without ever connecting.
    bool refused();

    // Out at once: the tests then wait on the server's output, not on events.
    void send(const QByteArray& bytes);
    void sendText(const QString& text);

    // The index of the first message from `from` on that matches, waiting up
    // to `milliseconds`; -1 if none came.
    int find(const std::function<bool(const QJsonObject&)>& match, int from = 0, int milliseconds = kWaitMs);
    int findType(const QString& type, int from = 0, int milliseconds = kWaitMs);
    int findPlaying(int button, bool playing, int from = 0, int milliseconds = kWaitMs);
    // The state a pad has after every message so far: -1 never told.
    int lastState(const QString& type, const QString& field, int button) const;

    // The next message that matches, after those taken by these before (the
    // ones passed over on the way are taken too); empty after the timeout.
    QJsonObject waitFor(const std::function<bool(const QJsonObject&)>& match);
    QJsonObject waitForType(const QString& type);
    QJsonObject waitForPad(int button, bool pressed);
    // Whether a log message came with a line that ends so.
    bool waitForLog(const QString& end);

    QList<QJsonObject> messages;
    QList<qint64> arrived; // ms since the page opened

private:
    QWebSocket socket_;
    QElapsedTimer clock_;
    int taken_ = 0;
    bool everConnected_ = false;
};
