/*
 * Serves the pad page over HTTP without blocking, driven by Qt signals. accept() enters each new
 * socket in connections_, readFrom() gathers bytes and cuts them into request heads, and answer()
 * writes the reply, while a timer runs sweep() against connections that outstay their limit. An
 * entry in connections_ is what makes a socket live, and readFrom() ignores a socket without one.
 * Times are milliseconds of clock_, which the constructor starts.
 */
#include "PageConnections.h"

#include "ConsoleLog.h"
#include "LogEscape.h"
#include "PadPageServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

PageConnections::PageConnections(const PageAccess& access, bool developer)
    : access_(access)
    , files_(PageFiles::builtIn(access.token()))
    , developer_(developer)
{
    clock_.start();
}

PageConnections::~PageConnections()
{
    close();
}

bool PageConnections::listen(const QHostAddress& address, quint16 port, QString& error)
{
    server_ = new QTcpServer(this);
    server_->setMaxPendingConnections(PadPageServer::kMaxConnections);
    // QTcpServer binds for itself alone: no other program can listen on the
    // port beside it and take a share of the page's visitors.
    if (!server_->listen(address, port)) {
        error = server_->errorString();
        delete server_;
        server_ = nullptr;
        return false;
    }
    connect(server_, &QTcpServer::newConnection, this, &PageConnections::accept);
    sweeper_ = new QTimer(this);
    sweeper_->setInterval(250);
    connect(sweeper_, &QTimer::timeout, this, &PageConnections::sweep);
    sweeper_->start();
    return true;
}

void PageConnections::close()
{
    if (sweeper_)
        sweeper_->stop();
    // Closed, not waited for: whatever a client was sending or not reading
    // goes with its socket.
    const auto sockets = connections_.keys();
    connections_.clear();
    for (QTcpSocket* socket : sockets) {
        // Detached first, because abort() emits disconnected, whose handler would call
        // deleteLater() on the socket deleted below.
        socket->disconnect(this);
        socket->abort();
        delete socket;
    }
    // After the sockets, which are children of the server: deleting it first would delete them too
    // and leave the copied pointers dangling.
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
}

void PageConnections::accept()
{
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        const QHostAddress peer = plainAddress(socket->peerAddress());
        // Before the insert, so that the new socket is neither counted nor picked to be dropped.
        makeRoomFor(peer);
        Connection connection;
        connection.peer = peer;
        connection.since = clock_.elapsed();
        connections_.insert(socket, connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            connections_.remove(socket);
            socket->deleteLater();
        });
        // Bytes that came before readyRead was connected may raise no further signal, so they are
        // read now.
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

// At a cap, the connection that has waited longest without asking anything
// goes first (a browser keeps a few open after the page has loaded, and opens
// new ones when it needs them); when none is idle, the request that has been
// arriving longest.
void PageConnections::makeRoomFor(const QHostAddress& peer)
{
    // Each round drops one connection and counts again, until neither cap is reached. drop() takes
    // the entry out at once, so the loop ends. The address's cap is tested first: a client at its
    // cap loses one of its own connections, not another's.
    for (;;) {
        int fromPeer = 0;
        QTcpSocket* oldestIdle = nullptr;
        QTcpSocket* oldestIdleOfPeer = nullptr;
        QTcpSocket* oldest = nullptr;
        QTcpSocket* oldestOfPeer = nullptr;
        qint64 idleSince = 0, idleOfPeerSince = 0, since = 0, ofPeerSince = 0;
        for (auto it = connections_.cbegin(); it != connections_.cend(); ++it) {
            const Connection& c = it.value();
            const bool samePeer = c.peer == peer;
            fromPeer += samePeer;
            // A closing connection has inRequest false as well, so it counts as idle and can be
            // picked here.
            if (!c.inRequest && (!oldestIdle || c.since < idleSince)) {
                oldestIdle = it.key();
                idleSince = c.since;
            }
            if (!c.inRequest && samePeer && (!oldestIdleOfPeer || c.since < idleOfPeerSince)) {
                oldestIdleOfPeer = it.key();
                idleOfPeerSince = c.since;
            }
            if (!oldest || c.since < since) {
                oldest = it.key();
                since = c.since;
            }
            if (samePeer && (!oldestOfPeer || c.since < ofPeerSince)) {
                oldestOfPeer = it.key();
                ofPeerSince = c.since;
            }
        }
        if (fromPeer >= PadPageServer::kMaxPerAddress)
            drop(oldestIdleOfPeer ? oldestIdleOfPeer : oldestOfPeer);
        else if (connections_.size() >= PadPageServer::kMaxConnections)
            drop(oldestIdle ? oldestIdle : oldest);
        else
            return;
    }
}

void PageConnections::readFrom(QTcpSocket* socket)
{
    auto found = connections_.find(socket);
    if (found == connections_.end())
        return;
    Connection& connection = found.value();
    if (connection.closing) {
        socket->readAll(); // the rest of a body, say: not read as a request
        return;
    }
    // Only as much as a head can be: a client that sends more is answered
    // 431 below, not stored.
    const qint64 room = qint64(kLargestRequestHead) + 1 - connection.received.size();
    // With 8000 bytes held, room is 8192 + 1 - 8000 = 193.
    if (room > 0)
        connection.received += socket->read(room);
    socket->readAll();
    // One read can bring several requests; each round takes one head off the front.
    for (;;) {
        if (connection.received.isEmpty())
            return;
        // The time is set at the first bytes of a request and not renewed by later ones, so a
        // client that trickles its head still runs into kRequestSeconds.
        if (!connection.inRequest) {
            connection.inRequest = true;
            connection.since = clock_.elapsed();
        }
        const ParsedHead head = parseRequestHead(
            std::string_view(connection.received.constData(), static_cast<std::size_t>(connection.received.size())));
        if (head.state == HeadState::Incomplete)
            return;
        if (head.state != HeadState::Complete) {
            answer(socket, answerUnreadableHead(head.state), false);
            return;
        }
        connection.received.remove(0, static_cast<int>(head.length));
        PageAnswer reply = answerPageRequest(head.request, files_, access_);
        if (!reply.refusal.isEmpty() && developer_)
            logMessage("Pad page: refused a request from " + connection.peer.toString() + ": " +
                           escapeForLog(reply.refusal),
                       true);
        if (++connection.answered >= PadPageServer::kRequestsPerConnection)
            reply.close = true;
        answer(socket, reply, head.request.method == "HEAD");
        // disconnectFromHost() in answer() may already have emitted disconnected and so removed
        // the entry; connection must not be touched after that.
        if (reply.close)
            return;
        connection.inRequest = false;
        connection.since = clock_.elapsed();
    }
}

void PageConnections::answer(QTcpSocket* socket, const PageAnswer& answer, bool headOnly)
{
    const std::string bytes = answer.bytes(headOnly);
    socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
    if (!answer.close)
        return;
    auto found = connections_.find(socket);
    if (found != connections_.end()) {
        // From here readFrom() throws away what still comes. With inRequest false and a fresh
        // since, the client has kIdleSeconds to take the answer before sweep() drops it.
        found->closing = true;
        found->inRequest = false;
        found->since = clock_.elapsed();
    }
    // Sent, then closed; one that does not take its answer is dropped by the
    // sweep.
    socket->disconnectFromHost();
}

void PageConnections::drop(QTcpSocket* socket)
{
    if (!socket)
        return;
    // Entry and signals go before abort(), so the disconnected handler does not run; the deletion
    // it would schedule is done here.
    connections_.remove(socket);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void PageConnections::sweep()
{
    const qint64 now = clock_.elapsed();
    // Collected first, since drop() changes connections_, which must not happen while iterating
    // over it.
    QList<QTcpSocket*> late;
    for (auto it = connections_.cbegin(); it != connections_.cend(); ++it) {
        const Connection& c = it.value();
        const qint64 limit = 1000 * (c.inRequest ? PadPageServer::kRequestSeconds : PadPageServer::kIdleSeconds);
        if (now - c.since > limit)
            late.append(it.key());
    }
    for (QTcpSocket* socket : late)
        drop(socket);
}
