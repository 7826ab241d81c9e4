#pragma once

#include "PageAccess.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class ControlHandler;
class QSoundButtons;
class QTcpServer;
class QTcpSocket;
class QTimer;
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
//
// Who may connect is settled before the WebSocket's handshake is answered:
// the Host, the Origin and the run's token (see PageAccess). A client that
// fails is answered 403 with the reason, and the reason is logged in
// developer mode.
class PadSocketServer : public QObject
{
    Q_OBJECT

public:
    PadSocketServer(quint16 port, ControlHandler* handler, QSoundButtons* buttons, const PageAccess& access,
                    const QHostAddress& address = QHostAddress(QHostAddress::Any), QObject* parent = nullptr);
    ~PadSocketServer() override;

    bool listening() const;
    QString error() const;

    // Pages at once; a further one takes the place of the page that has
    // played nothing for longest.
    static constexpr int kMaxPages = 32;
    // Handshakes under way at once, and the seconds one may take.
    static constexpr int kMaxHandshakes = 64;
    static constexpr int kHandshakeSeconds = 5;
    // Every page is pinged this often (a browser answers by itself); one
    // that has sent nothing, not even that answer, for kSilentSeconds is
    // gone (a phone asleep, a connection half open) and is closed.
    static constexpr int kPingSeconds = 5;
    static constexpr int kSilentSeconds = 20;
    // A page that has this much unsent is not reading (a phone asleep with
    // its connection open): it is dropped rather than fed without bound, and
    // reconnects when it wakes.
    static constexpr qint64 kMaxUnsent = 1 << 20;

private:
    void screen();
    void checkHandshake(QTcpSocket* socket);
    void refuseHandshake(QTcpSocket* socket, int status, const QString& reason);
    void keepUp();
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

    // The handshake's gate and the pages' liveness.
    struct Life
    {
        qint64 heard = 0;  // anything from the page, a pong included
        qint64 played = 0; // a message from the page, or its connecting
    };
    PageAccess access_;
    QTcpServer* listener_; // a child of this object
    QTimer* keeper_;       // a child of this object
    QElapsedTimer clock_;
    QHash<QTcpSocket*, qint64> handshakes_; // socket -> when it came (or was refused)
    QHash<QWebSocket*, Life> life_;
    int ticks_ = 0;
};
