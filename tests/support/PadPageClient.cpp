/*
 * Holds one WebSocket connection to the pad page and turns what the server sends into lists that
 * tests can search. Each incoming text is parsed and appended with its arrival time while the
 * event loop runs, which the waits see to. The find functions search from an index the caller
 * gives and move no position. The waitFor functions go through find and move the shared taken_
 * past each hit, so they have to be called in the order the messages come.
 */
#include "PadPageClient.h"

#include "EventLoopWait.h"
#include "PadPageToken.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

PadPageClient::PadPageClient(quint16 webPort, const QString& origin)
    : socket_(origin)
{
    // Both handlers are connected before open(), so no early signal is missed. Text that is not a
    // JSON object is kept as an empty object, which keeps messages and arrived the same length.
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& text) {
        messages.append(QJsonDocument::fromJson(text.toUtf8()).object());
        arrived.append(clock_.elapsed());
    });
    QObject::connect(&socket_, &QWebSocket::connected, [this] { everConnected_ = true; });
    clock_.start();
    // padSocketUrl first fetches the page for its token, and the clock already runs by then, so
    // the times in arrived include that fetch.
    socket_.open(padSocketUrl(webPort));
}

bool PadPageClient::connected()
{
    return waitUntil([this] { return socket_.state() == QAbstractSocket::ConnectedState; }, kWaitMs);
}

bool PadPageClient::disconnected()
{
    return waitUntil([this] { return socket_.state() == QAbstractSocket::UnconnectedState; }, kWaitMs);
}

bool PadPageClient::refused()
{
    // The flag is needed because a connection that was accepted and closed later ends in the same
    // UnconnectedState.
    return disconnected() && !everConnected_;
}

void PadPageClient::send(const QByteArray& bytes)
{
    socket_.sendBinaryMessage(bytes);
    socket_.flush();
}

void PadPageClient::sendText(const QString& text)
{
    socket_.sendTextMessage(text);
    socket_.flush();
}

int PadPageClient::find(const std::function<bool(const QJsonObject&)>& match, int from, int milliseconds)
{
    int found = -1;
    waitUntil(
        [&] {
            // The scan starts again at from on every check, so match may see the same message
            // several times and should have no side effects.
            for (int i = from; i < messages.size(); ++i)
                if (match(messages.at(i))) {
                    found = i;
                    return true;
                }
            return false;
        },
        milliseconds);
    return found;
}

int PadPageClient::findType(const QString& type, int from, int milliseconds)
{
    return find([type](const QJsonObject& m) { return m.value("type").toString() == type; }, from, milliseconds);
}

int PadPageClient::findPlaying(int button, bool playing, int from, int milliseconds)
{
    return find(
        [=](const QJsonObject& m) {
            // A message without a button field reads as button 0, and one without a playing field
            // as false.
            return m.value("type") == "playing" && m.value("button").toInt() == button &&
                   m.value("playing").toBool() == playing;
        },
        from, milliseconds);
}

int PadPageClient::lastState(const QString& type, const QString& field, int button) const
{
    int state = -1;
    // Later messages overwrite earlier ones: true and then false for the same button gives 0. A
    // matching message that lacks the field gives 0 as well.
    for (const QJsonObject& m : messages)
        if (m.value("type") == type && m.value("button").toInt() == button)
            state = m.value(field).toBool() ? 1 : 0;
    return state;
}

QJsonObject PadPageClient::waitFor(const std::function<bool(const QJsonObject&)>& match)
{
    const int found = find(match, taken_);
    if (found < 0)
        return QJsonObject();
    // Only a hit moves taken_. With taken_ at 2 and a hit at index 5, the next wait starts at 6;
    // after a timeout it starts at 2 again.
    taken_ = found + 1;
    return messages.at(found);
}

QJsonObject PadPageClient::waitForType(const QString& type)
{
    return waitFor([type](const QJsonObject& m) { return m.value("type").toString() == type; });
}

QJsonObject PadPageClient::waitForPad(int button, bool pressed)
{
    return waitFor([=](const QJsonObject& m) {
        return m.value("type") == "pad" && m.value("button").toInt() == button &&
               m.value("pressed").toBool() == pressed;
    });
}

bool PadPageClient::waitForLog(const QString& end)
{
    return !waitFor([end](const QJsonObject& m) {
                if (m.value("type") != "log")
                    return false;
                // One log message can carry several lines, and a hit takes the whole message, so a
                // later wait does not find its other lines.
                for (const QJsonValue& line : m.value("lines").toArray())
                    if (line.toString().endsWith(end))
                        return true;
                return false;
            }).isEmpty();
}
