#pragma once

#include "DatagramSocket.h"
#include "DroppedPresses.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QtGlobal>

#include <cstddef>
#include <deque>
#include <vector>

class ControlHandler;
class QSocketNotifier;
class QSoundButtons;

// Listens for control datagrams from any controller and hands each to the
// ControlHandler that every way in shares. It never answers.
class UDPServer : public QObject
{
    Q_OBJECT

public:
    // Binds on address (every local address by default) and logs "Listening on port N" with the
    // port really bound (the system picks one for port 0). A port that cannot
    // be bound, because another program holds it say, is logged with the
    // system's reason instead, and listening() is false.
    UDPServer(quint16 port, QSoundButtons* buttons, QObject* parent = nullptr,
              const QHostAddress& address = QHostAddress(QHostAddress::Any));
    // The same with a handler that the other ways in share (not owned).
    UDPServer(quint16 port, ControlHandler* handler, QObject* parent = nullptr,
              const QHostAddress& address = QHostAddress(QHostAddress::Any));

    bool listening() const { return listening_; }

    // Datagrams handled in one turn of the event loop: under a flood the
    // other sockets (OSC, the pad page, a hello on any of them) get their
    // turn between two batches.
    static constexpr int kBatch = 64;
    // Datagrams read and not yet handled, at most; beyond, the oldest go.
    static constexpr std::size_t kMaxWaiting = 8192;
    // Datagrams read from the socket in one call, at most, so that a sender
    // faster than the reads cannot keep the event loop here.
    static constexpr int kMostReadPerTurn = 4096;

    // Datagrams dropped because kMaxWaiting were waiting, since the start.
    quint64 dropped() const { return dropped_; }

public slots:
    // Handles the datagrams that are waiting, in arrival order, kBatch at a
    // time; the rest in the next turns of the event loop. Once a restart has
    // been asked for, everything that waits is handled against the old
    // preset, as the run ends after this call.
    void readyRead();

private:
    struct Waiting
    {
        QByteArray bytes;
        DatagramSocket::Sender sender;
    };

    void listen(quint16 port, const QHostAddress& address);
    void handleWaiting();
    void handle(const Waiting& datagram);

    ControlHandler* handler_; // a child of this object, or not owned
    DatagramSocket socket;
    QSocketNotifier* readable_ = nullptr; // a child of this object, once bound
    bool listening_ = false;
    bool moreWaiting_ = false; // a call for the rest of a batch is posted
    std::deque<Waiting> waiting_;
    // One datagram as read, before it is handled or queued: the largest that
    // UDP carries.
    std::vector<char> received_ = std::vector<char>(65536);
    quint64 dropped_ = 0;
    quint64 droppedUnsaid_ = 0; // since the queue last ran empty
    DroppedPresses droppedPresses_;
};
