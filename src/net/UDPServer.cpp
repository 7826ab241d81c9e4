#include "UDPServer.h"

#include "ConsoleLog.h"
#include "ControlDatagram.h"
#include "ControlHandler.h"
#include "PresetSwitching.h"

#include <QByteArray>
#include <QHostAddress>
#include <QMetaObject>
#include <QSocketNotifier>

UDPServer::UDPServer(quint16 port, QSoundButtons* buttons, QObject* parent, const QHostAddress& address)
    : UDPServer(port, new ControlHandler(buttons), parent, address)
{
    handler_->setParent(this);
}

UDPServer::UDPServer(quint16 port, ControlHandler* handler, QObject* parent, const QHostAddress& address)
    : QObject(parent)
    , handler_(handler)
{
    listen(port, address);
}

void UDPServer::listen(quint16 port, const QHostAddress& address)
{
    const bool everyAddress = address == QHostAddress(QHostAddress::Any);
    const QString where = everyAddress ? QString() : " on address " + address.toString();
    QString error;
    if (!socket.bind(address, port, error)) {
        logMessage("Error: cannot listen on port " + QString::number(port) + where + ": " + error, true);
        return;
    }
    listening_ = true;
    // A phone playing fast rolls on many pads sends bursts, and the system's
    // default queue (about 200 KiB, a few hundred datagrams as the kernel
    // counts them) overflows in a few milliseconds while the server is busy
    // starting a preset's sounds or waits on its output: the presses are then
    // lost. The system caps the size asked for at what it allows.
    socket.setReceiveBufferSize(4 * 1024 * 1024);
    readable_ = new QSocketNotifier(socket.descriptor(), QSocketNotifier::Read, this);
    connect(readable_, &QSocketNotifier::activated, this, &UDPServer::readyRead);
    // Port 0 lets the system pick a free port: say which one it is.
    logMessage("Listening on port " + QString::number(socket.localPort()), true);
    if (!everyAddress)
        logMessage("Listening on address " + address.toString() + " only", true);
}

namespace {

// Presses and releases may be dropped under a flood; a greeting, a farewell
// and a preset change never are.
bool droppable(const QByteArray& bytes)
{
    const char command = bytes.isEmpty() ? '\0' : bytes.at(0);
    return command != static_cast<char>(ControlCommand::Hello) && command != static_cast<char>(ControlCommand::Bye) &&
           command != static_cast<char>(ControlCommand::PresetChange);
}

bool greeting(const QByteArray& bytes)
{
    const char command = bytes.isEmpty() ? '\0' : bytes.at(0);
    return command == static_cast<char>(ControlCommand::Hello) || command == static_cast<char>(ControlCommand::Bye);
}

} // namespace

void UDPServer::handle(const Waiting& datagram)
{
    if (!droppedPresses_.handOn(parseControlDatagram(datagram.bytes)))
        return;
    handler_->handleDatagram(datagram.bytes, [&datagram] { return DatagramSocket::senderText(datagram.sender); });
}

void UDPServer::readyRead()
{
    // The socket is emptied at once into a bounded queue of our own; the
    // datagrams are handled from there, kBatch a turn.
    for (int read = 0; read < kMostReadPerTurn; ++read) {
        Waiting datagram;
        // Nothing more waiting, or a failed read: the notifier says when
        // there is more.
        const int size = socket.receive(received_.data(), static_cast<int>(received_.size()), datagram.sender);
        if (size < 0)
            break;
        datagram.bytes = QByteArray(received_.data(), size);
        // The first datagram with nothing before it is handled at once, before
        // the socket is asked for more: a single press then reaches the sound
        // without waiting for that look.
        if (read == 0 && waiting_.empty()) {
            handle(datagram);
            continue;
        }
        // A greeting only writes a line. Behind more than a turn's worth of
        // presses it is answered at once, so a controller that says hello
        // during a flood hears back; otherwise it keeps its place.
        if (greeting(datagram.bytes) && waiting_.size() >= static_cast<std::size_t>(kBatch)) {
            handle(datagram);
            continue;
        }
        while (waiting_.size() >= kMaxWaiting) {
            // Far behind: the oldest press or release goes. What may not be
            // dropped is the oldest, so handling it now keeps the order.
            const Waiting oldest = std::move(waiting_.front());
            waiting_.pop_front();
            if (!droppable(oldest.bytes)) {
                handle(oldest);
                continue;
            }
            droppedPresses_.dropped(parseControlDatagram(oldest.bytes));
            ++dropped_;
            if (droppedUnsaid_++ == 0)
                logMessage("Control datagrams come faster than they can be handled: the oldest waiting are "
                           "dropped until the server has caught up",
                           true);
        }
        waiting_.push_back(std::move(datagram));
    }
    handleWaiting();
}

void UDPServer::handleWaiting()
{
    for (int handled = 0;; ++handled) {
        if (waiting_.empty()) {
            if (droppedUnsaid_ > 0)
                logMessage("Caught up with the control datagrams: " + QString::number(droppedUnsaid_) + " were dropped",
                           true);
            droppedUnsaid_ = 0;
            return;
        }
        // Once a restart has been asked for, what came before it is handled
        // against the old preset, as the run ends after this call.
        if (handled == kBatch && !restartRequested) {
            if (!moreWaiting_) {
                moreWaiting_ = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        moreWaiting_ = false;
                        handleWaiting();
                    },
                    Qt::QueuedConnection);
            }
            return;
        }
        const Waiting datagram = std::move(waiting_.front());
        waiting_.pop_front();
        handle(datagram);
    }
}
