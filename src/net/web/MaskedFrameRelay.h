#pragma once

#include "ClientFrameCheck.h"

#include <QObject>

class QLocalSocket;
class QTcpSocket;
class QTimer;

// Puts a check between a WebSocket client and Qt's WebSocket, which takes
// frames a client did not mask (the standard says a server must close the
// connection then) and has no option to refuse them. The client's bytes go
// through a ClientFrameCheck into one end of a socket pair; Qt's WebSocket
// reads the other end, a QTcpSocket that bears the client's address and
// port. At the first unmasked frame the client's connection is closed before
// the frame reaches Qt. What Qt's WebSocket sends goes back the same way, no
// more at a time than the client takes, so a client that does not read
// still shows as unsent bytes on the socket Qt writes to.
//
// The relay lives until both sides are closed, then deletes itself.
class MaskedFrameRelay : public QObject
{
    Q_OBJECT

public:
    // Takes client (an accepted connection whose handshake, headLength
    // bytes, has not been read from it) as its child. serverSide() is then the socket to hand to
    // QWebSocketServer::handleConnection, or null when no socket pair could
    // be made (the client has been closed).
    MaskedFrameRelay(QTcpSocket* client, std::size_t headLength, QObject* parent);
    ~MaskedFrameRelay() override;

    QTcpSocket* serverSide() const { return serverSide_; }

    // Bytes held back from either side at most (read buffers of the relay).
    static constexpr qint64 kChunk = 64 * 1024;

private:
    void fromClient();
    void toClient();
    void clientGone();
    void serverGone();

    QTcpSocket* client_;     // a child
    QLocalSocket* relayEnd_; // a child: our end of the pair
    QTcpSocket* serverSide_; // Qt's end of the pair; Qt's WebSocket owns it
    QTimer* lastWords_;      // a child: how long a closing client may take its last bytes
    ClientFrameCheck check_;
    bool done_ = false;
};
