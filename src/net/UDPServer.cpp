#include "UDPServer.h"

#include "ConsoleLog.h"
#include "ControlHandler.h"
#include "PresetSwitching.h"

#include <QByteArray>
#include <QHostAddress>
#include <QMetaObject>
#include <QUdpSocket>

UDPServer::UDPServer(quint16 port, QSoundButtons* buttons, QObject* parent, const QHostAddress& address)
    : UDPServer(port, new ControlHandler(buttons), parent, address)
{
    handler_->setParent(this);
}

UDPServer::UDPServer(quint16 port, ControlHandler* handler, QObject* parent, const QHostAddress& address)
    : QObject(parent)
    , handler_(handler)
    , socket(new QUdpSocket(this))
{
    listen(port, address);
}

void UDPServer::listen(quint16 port, const QHostAddress& address)
{
    // Not shared: with the platform's default mode (SO_REUSEADDR on Unix) a
    // second program that does the same - another server, say - would bind
    // the same port as well, and the datagrams would go to only one of them,
    // with both claiming to listen.
    const bool everyAddress = address == QHostAddress(QHostAddress::Any);
    const QString where = everyAddress ? QString() : " on address " + address.toString();
    if (!socket->bind(address, port, QAbstractSocket::DontShareAddress)) {
        logMessage("Error: cannot listen on port " + QString::number(port) + where + ": " + socket->errorString(),
                   true);
        return;
    }
    listening_ = true;
    // A phone playing fast rolls on many pads sends bursts, and the system's
    // default queue (about 200 KiB, a few hundred datagrams as the kernel
    // counts them) overflows in a few milliseconds while the server is busy
    // starting a preset's sounds or waits on its output: the presses are then
    // lost. The system caps the size asked for at what it allows.
    socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 * 1024 * 1024);
    connect(socket, &QUdpSocket::readyRead, this, &UDPServer::readyRead);
    // Port 0 lets the system pick a free port: say which one it is.
    logMessage("Listening on port " + QString::number(socket->localPort()), true);
    if (!everyAddress)
        logMessage("Listening on address " + address.toString() + " only", true);
}

void UDPServer::readyRead()
{
    int handled = 0;
    while (socket->hasPendingDatagrams()) {
        if (handled++ == kBatch && !restartRequested) {
            if (!moreWaiting_) {
                moreWaiting_ = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        moreWaiting_ = false;
                        readyRead();
                    },
                    Qt::QueuedConnection);
            }
            return;
        }
        QByteArray buffer(static_cast<int>(qMax<qint64>(socket->pendingDatagramSize(), 0)), '\0');
        QHostAddress sender;
        quint16 senderPort = 0;
        // A failed read would leave the datagram queued and spin here for ever.
        if (socket->readDatagram(buffer.data(), buffer.size(), &sender, &senderPort) < 0)
            break;

        handler_->handleDatagram(buffer, [&] { return sender.toString() + ":" + QString::number(senderPort); });
    }
}
