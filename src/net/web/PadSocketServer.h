#pragma once

#include "PadGridMessage.h"
#include "PageAccess.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <set>
#include <utility>

class ControlHandler;
class QSoundButtons;
class QTcpServer;
class QTcpSocket;
class QTimer;
class QWebSocket;
class QWebSocketServer;

// The pad page's WebSocket, on the event loop. A binary message from a page
// is exactly a control datagram and goes to the same handler as the UDP
// ones. The text messages a page sends: {"type":"learn","button":N}, MIDI
// learn of pad N (0 cancels), and {"type":"tempo","tempo":T}, a new tempo
// (20 to 999; another value is answered to that page alone with the tempo
// message below, the tempo that holds, and "error":"..."); any other text
// is ignored. To every page
// the server sends small JSON texts:
//   {"type":"presets","presets":[...],"current":"..."}  on connecting
//   {"type":"grid","across":C,"down":R,"rows":[[{"button":N,"label":"...","empty":false,"note":M},...],...]}
//                                                       note: the MIDI note that plays the pad, or null
//   {"type":"learned","button":N,"note":M}              a learn stored note M for pad N (to every page);
//                                                       "note":null,"error":"..." when it could not
//   {"type":"pad","button":N,"pressed":true|false}      any controller's press or release
//   {"type":"playing","button":N,"playing":true|false}  a pad's sound started (every start), or its
//                                                       last voice ended or was stopped
//   {"type":"sound","output":true|false}                whether the pads are heard: on connecting
//                                                       and at every change
//   {"type":"recording","on":true|false,"file":"..."}   whether the mix is being recorded, on
//                                                       connecting and at every start and end of a
//                                                       take; file: the take's, or the last one that
//                                                       ended ("" if none)
//   {"type":"tempo","tempo":T,"peers":N,"link":true|false}
//                                                       the tempo pads with quantize start on, to a
//                                                       hundredth, and the Link peers (0 with Link
//                                                       off): on connecting and at every change
//   {"type":"waiting","button":N,"ms":M}                a press of pad N waits for its quantize
//                                                       boundary, heard in about M ms
//   {"type":"log","lines":["...",...]}                  the recent log, then the new lines
// A grid cell may also carry "pitch":"<note>", the note its sample plays at
// when that is not C-5. With no page open nothing of this is built. A page
// that falls behind (kBehind unsent) is sent no more until it has read most
// of it; meanwhile only the latest state of each pad is kept for it, and the
// log lines it missed are taken from the history, which keeps the last few
// hundred: the oldest are left out, with their number.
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
    // Unsent bytes above which a page only has its pad states kept, the
    // latest of each pad, until it has read down to half of this.
    static constexpr qint64 kBehind = 64 * 1024;

    // Told true when the first page has opened, false when the last has
    // gone: what plays is worth watching only in between.
    void onPagesOpen(std::function<void(bool open)> pagesOpen) { pagesOpen_ = std::move(pagesOpen); }
    // A pad's sound started (playing) or its last voice ended.
    void padPlaying(int button, bool playing);
    // Whether the pads are heard; sent to every page when it changes.
    void setSoundOutput(bool heard);
    // A take started (on, its file) or ended (off, the file it went to).
    void setRecording(bool on, const QString& file);
    // The preset was read again: every page gets the grid and the states.
    // changedGroups: the only pad groups changed since the last call (null:
    // anything may have).
    void refreshGrid(const std::set<QString>* changedGroups = nullptr);

    // How many pad states and log lines were left out for pages that did not
    // keep up, since the start.
    quint64 leftOut() const { return leftOut_; }

private:
    void screen();
    void checkHandshake(QTcpSocket* socket);
    void refuseHandshake(QTcpSocket* socket, int status, const QString& reason);
    void keepUp();

    struct Page
    {
        quint64 logLast = 0;         // the number of the last log line it has been sent
        QHash<int, QString> pending; // by pad and kind, the latest state not yet sent
        bool saidBehind = false;     // its falling behind has been logged
        QString name;
    };

    void accept();
    void welcome(QWebSocket* page);
    void broadcast(const QString& text);
    void sendTo(QWebSocket* page, const QString& text);
    void sendState(int key, const QString& text);
    void catchUp(QWebSocket* page);
    void sendLog(QWebSocket* page, Page& state);
    bool behind(QWebSocket* page, Page& state);
    void padChanged(int button, bool pressed);
    void logAdded();
    void pageGone(QWebSocket* page);
    void watchWaiting(bool on);

    ControlHandler* handler_; // not owned
    QSoundButtons* buttons_;  // not owned
    PadGridMessage gridMessage_;
    QWebSocketServer* server_; // a child of this object
    // The open pages (children of this object).
    QHash<QWebSocket*, Page> pages_;
    QSet<int> held_;    // pads pressed and not yet released, by anyone
    QSet<int> playing_; // pads that sound, known while a page is open
    bool heard_ = true;
    bool recording_ = false;
    QString recordFile_;
    quint64 leftOut_ = 0;
    std::function<void(bool)> pagesOpen_;
    QMetaObject::Connection waiting_;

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
