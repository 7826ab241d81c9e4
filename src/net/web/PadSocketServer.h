#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class ControlHandler;
class QSoundButtons;
class QWebSocket;
class QWebSocketServer;

// The pad page's WebSocket, on the event loop. A binary message from a page
// is exactly a control datagram and goes to the same handler as the UDP
// ones. The one text message a page sends is {"type":"learn","button":N}:
// MIDI learn of pad N (0 cancels); any other text is ignored. To every page
// the server sends small JSON texts:
//   {"type":"presets","presets":[...],"current":"..."}  on connecting
//   {"type":"grid","across":C,"down":R,"rows":[[{"button":N,"label":"...","empty":false,"note":M},...],...]}
//                                                       note: the MIDI note that plays the pad, or null
//   {"type":"learned","button":N,"note":M}              a learn stored note M for pad N (to every page);
//                                                       "note":null,"error":"..." when it could not
//   {"type":"pad","button":N,"pressed":true|false}      any controller's press or release
//   {"type":"log","lines":["...",...]}                  the recent log, then each new line
// Whether a WebSocket client's Origin header lets it in: none (a client that
// is no browser), or the pad page's own, http on pagePort of any host name.
bool originIsThePadPage(const QString& origin, int pagePort);

class PadSocketServer : public QObject
{
    Q_OBJECT

public:
    PadSocketServer(quint16 port, ControlHandler* handler, QSoundButtons* buttons,
                    const QHostAddress& address = QHostAddress(QHostAddress::Any), QObject* parent = nullptr);
    ~PadSocketServer() override;

    bool listening() const;
    QString error() const;

    // Pages at once; a further one is turned away.
    static constexpr int kMaxPages = 32;
    // A page that has this much unsent is not reading (a phone asleep with
    // its connection open): it is dropped rather than fed without bound, and
    // reconnects when it wakes.
    static constexpr qint64 kMaxUnsent = 1 << 20;

private:
    void accept();
    void welcome(QWebSocket* page);
    void broadcast(const QString& text);
    void sendTo(QWebSocket* page, const QString& text);
    void padChanged(int button, bool pressed);
    void addLogLine(quint64 number, const QString& line);

    ControlHandler* handler_;  // not owned
    QSoundButtons* buttons_;   // not owned
    QWebSocketServer* server_; // a child of this object
    // The open pages (children of this object) and the number of the last log
    // line each has been sent.
    QHash<QWebSocket*, quint64> pages_;
    QSet<int> held_; // pads pressed and not yet released, by anyone
};
