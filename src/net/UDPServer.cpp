#include "UDPServer.h"

#include "ConsoleLog.h"
#include "ControlDatagram.h"
#include "LogEscape.h"
#include "QSoundButtons.h"

#include <QByteArray>
#include <QHostAddress>
#include <QUdpSocket>

UDPServer::UDPServer(quint16 port, QSoundButtons* buttons, QObject* parent, const QHostAddress& address)
    : QObject(parent)
    , buttons(buttons)
    , socket(new QUdpSocket(this))
{
    // Not shared: with the platform's default mode (SO_REUSEADDR on Unix) a
    // second program that does the same - another server, say - would bind
    // the same port as well, and the datagrams would go to only one of them,
    // with both claiming to listen.
    const bool everyAddress = address == QHostAddress(QHostAddress::Any);
    const QString where = everyAddress ? QString() : " on address " + address.toString();
    if (!socket->bind(address, port, QAbstractSocket::DontShareAddress)) {
        logMessage("Error: cannot listen on port " + QString::number(port) + where + ": " + socket->errorString(), true);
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
    while (socket->hasPendingDatagrams()) {
        QByteArray buffer(static_cast<int>(qMax<qint64>(socket->pendingDatagramSize(), 0)), '\0');
        QHostAddress sender;
        quint16 senderPort = 0;
        // A failed read would leave the datagram queued and spin here for ever.
        if (socket->readDatagram(buffer.data(), buffer.size(), &sender, &senderPort) < 0)
            break;

        const ControlDatagram datagram = parseControlDatagram(buffer);
        const auto client = [&] { return "Client from " + sender.toString() + ":" + QString::number(senderPort); };
        switch (static_cast<ControlCommand>(datagram.command)) {
        case ControlCommand::Press:
            buttons->play(datagram.value);
            break;
        case ControlCommand::Release:
            buttons->stop(datagram.value);
            break;
        case ControlCommand::Hello:
            logMessage(client() + " said 'hello'!", true);
            break;
        case ControlCommand::Bye:
            logMessage(client() + " said 'bye'!", true);
            break;
        case ControlCommand::PresetChange:
            // The name is shown escaped but handed on exactly as received.
            logMessage("Recieved preset change request: " + escapeForLog(datagram.name), true);
            buttons->changePreset(datagram.name);
            break;
        default:
            break;
        }
    }
}
