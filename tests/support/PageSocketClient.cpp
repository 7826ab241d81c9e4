/*
 * Opens the pad page's WebSocket and collects each text it gets as a JSON object with its arrival
 * time. pumpUntil runs the event loop in which the socket's signals are delivered, and the waits
 * are built on it. waitFor moves the shared seen_ past each hit, so waits have to be made in the
 * order the messages come.
 */
#include "PageSocketClient.h"

#include "PadPageToken.h"

#include <QCoreApplication>
#include <QJsonDocument>

bool pumpUntil(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is checked before the time, so one that already holds succeeds even with a
    // timeout of 0.
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

PageSocketClient::PageSocketClient(quint16 webPort)
{
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& text) {
        messages.append(QJsonDocument::fromJson(text.toUtf8()).object());
        arrived.append(clock_.elapsed());
    });
    clock_.start();
    socket_.open(padSocketUrl(webPort));
}

bool PageSocketClient::connected(int milliseconds)
{
    return pumpUntil([this] { return socket_.state() == QAbstractSocket::ConnectedState; }, milliseconds);
}

void PageSocketClient::sendText(const QString& text)
{
    socket_.sendTextMessage(text);
    socket_.flush();
}

void PageSocketClient::sendBinary(const QByteArray& bytes)
{
    socket_.sendBinaryMessage(bytes);
    socket_.flush();
}

QJsonObject PageSocketClient::waitFor(const std::function<bool(const QJsonObject&)>& match, int milliseconds)
{
    QJsonObject found;
    pumpUntil(
        [&] {
            for (int i = seen_; i < messages.size(); ++i)
                if (match(messages.at(i))) {
                    found = messages.at(i);
                    // Only a hit moves seen_: after one at index 3 the next wait starts at 4,
                    // while a timeout leaves the same messages open to a later wait.
                    seen_ = i + 1;
                    return true;
                }
            return false;
        },
        milliseconds);
    return found;
}

QJsonObject PageSocketClient::waitForType(const QString& type, int milliseconds)
{
    return waitFor([type](const QJsonObject& m) { return m.value("type").toString() == type; }, milliseconds);
}
