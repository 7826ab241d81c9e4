#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <utility>

class ControlHandler;
class QSoundButtons;
class QWebSocket;
class QWebSocketServer;

// The pad page's WebSocket, on the event loop. A binary message from a page
// is exactly a control datagram and goes to the same handler as the UDP
// ones; text messages are not part of the protocol and are ignored. To every
// page the server sends small JSON texts:
//   {"type":"presets","presets":[...],"current":"..."}  on connecting
//   {"type":"grid","across":C,"down":R,"rows":[[{"button":N,"label":"...","empty":false},...],...]}
//   {"type":"pad","button":N,"pressed":true|false}      any controller's press or release
//   {"type":"playing","button":N,"playing":true|false}  a pad's sound started (every start), or its
//                                                       last voice ended or was stopped
//   {"type":"sound","output":true|false}                whether the pads are heard: on connecting
//                                                       and at every change
//   {"type":"log","lines":["...",...]}                  the recent log, then the new lines
// A grid cell may also carry "pitch":"<note>", the note its sample plays at
// when that is not C-5. With no page open nothing of this is built. A page
// that falls behind (kBehind unsent) is sent no more until it has read most
// of it; meanwhile only the latest state of each pad is kept for it, and the
// log lines it missed are taken from the history, which keeps the last few
// hundred: the oldest are left out, with their number.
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
    // The preset was read again: every page gets the grid and the states.
    void refreshGrid();

    // How many pad states and log lines were left out for pages that did not
    // keep up, since the start.
    quint64 leftOut() const { return leftOut_; }

private:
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

    ControlHandler* handler_;  // not owned
    QSoundButtons* buttons_;   // not owned
    QWebSocketServer* server_; // a child of this object
    // The open pages (children of this object).
    QHash<QWebSocket*, Page> pages_;
    QSet<int> held_;    // pads pressed and not yet released, by anyone
    QSet<int> playing_; // pads that sound, known while a page is open
    bool heard_ = true;
    quint64 leftOut_ = 0;
    std::function<void(bool)> pagesOpen_;
};
