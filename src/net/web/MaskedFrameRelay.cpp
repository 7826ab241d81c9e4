#include "MaskedFrameRelay.h"

#include <QHostAddress>
#include <QLocalSocket>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// A connected socket that says it is the client's: Qt's WebSocket and
// everything after it see the client's address and port.
class StandInSocket : public QTcpSocket
{
public:
    StandInSocket(const QHostAddress& address, quint16 port, int descriptor)
    {
        if (setSocketDescriptor(descriptor)) {
            setPeerAddress(address);
            setPeerPort(port);
        }
    }
};

} // namespace

MaskedFrameRelay::MaskedFrameRelay(QTcpSocket* client, std::size_t headLength, QObject* parent)
    : QObject(parent)
    , client_(client)
    , relayEnd_(new QLocalSocket(this))
    , serverSide_(nullptr)
    , lastWords_(new QTimer(this))
    , check_(headLength)
{
    client_->setParent(this);
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
        client_->abort();
        deleteLater();
        return;
    }
    auto* serverSide = new StandInSocket(client_->peerAddress(), client_->peerPort(), ends[0]);
    if (serverSide->state() != QAbstractSocket::ConnectedState || !relayEnd_->setSocketDescriptor(ends[1])) {
        delete serverSide;
        ::close(ends[0]);
        ::close(ends[1]);
        client_->abort();
        deleteLater();
        return;
    }
    serverSide_ = serverSide;
    // Neither side's bytes pile up here: what the other side does not take
    // waits in the system's buffers, and then on the sender's socket.
    client_->setReadBufferSize(kChunk);
    relayEnd_->setReadBufferSize(kChunk);
    lastWords_->setSingleShot(true);
    lastWords_->setInterval(5000);
    connect(lastWords_, &QTimer::timeout, this, [this] { client_->abort(); });
    connect(client_, &QTcpSocket::readyRead, this, &MaskedFrameRelay::fromClient);
    connect(relayEnd_, &QLocalSocket::bytesWritten, this, &MaskedFrameRelay::fromClient);
    connect(relayEnd_, &QLocalSocket::readyRead, this, &MaskedFrameRelay::toClient);
    connect(client_, &QTcpSocket::bytesWritten, this, &MaskedFrameRelay::toClient);
    connect(client_, &QTcpSocket::disconnected, this, &MaskedFrameRelay::clientGone);
    connect(relayEnd_, &QLocalSocket::disconnected, this, &MaskedFrameRelay::serverGone);
    // The handshake is in the client's buffer already.
    QMetaObject::invokeMethod(this, &MaskedFrameRelay::fromClient, Qt::QueuedConnection);
}

MaskedFrameRelay::~MaskedFrameRelay() = default;

void MaskedFrameRelay::fromClient()
{
    if (done_ || check_.unmaskedFound())
        return;
    while (client_->bytesAvailable() > 0 && relayEnd_->bytesToWrite() < kChunk) {
        const QByteArray bytes = client_->read(kChunk);
        const std::size_t fine =
            check_.feed(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
        relayEnd_->write(bytes.constData(), qint64(fine));
        if (check_.unmaskedFound()) {
            // Failed as the standard says: the connection is closed, and Qt
            // sees it end.
            client_->abort();
            return;
        }
    }
}

void MaskedFrameRelay::toClient()
{
    while (relayEnd_->bytesAvailable() > 0 && client_->bytesToWrite() < kChunk)
        client_->write(relayEnd_->read(kChunk));
    if (done_ && relayEnd_->bytesAvailable() == 0 && client_->state() == QAbstractSocket::ConnectedState)
        client_->disconnectFromHost();
}

void MaskedFrameRelay::clientGone()
{
    if (relayEnd_->state() != QLocalSocket::UnconnectedState)
        relayEnd_->abort(); // Qt's WebSocket sees the end of its connection
    done_ = true;
    deleteLater();
}

void MaskedFrameRelay::serverGone()
{
    // Qt's WebSocket closed: the client gets what was sent before that, then
    // the end, within a few seconds.
    done_ = true;
    toClient();
    lastWords_->start();
}
