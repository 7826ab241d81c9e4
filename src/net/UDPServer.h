#pragma once

#include <QHostAddress>
#include <QObject>
#include <QtGlobal>

class ControlHandler;
class QSoundButtons;
class QUdpSocket;

// Listens for control datagrams from any controller and hands presses,
// releases and preset changes to the button engine. It never answers.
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

    // The handler that every datagram goes to.
    ControlHandler* handler() const { return handler_; }

public slots:
    // Handles every datagram that is waiting, in arrival order.
    void readyRead();

private:
    void listen(quint16 port, const QHostAddress& address);

    ControlHandler* handler_; // a child of this object, or not owned
    QUdpSocket* socket;       // a child of this object
    bool listening_ = false;
};
