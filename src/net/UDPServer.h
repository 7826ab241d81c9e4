#pragma once

#include <QObject>
#include <QtGlobal>

class QSoundButtons;
class QUdpSocket;

// Listens for control datagrams from any controller and hands presses,
// releases and preset changes to the button engine. It never answers.
class UDPServer : public QObject
{
    Q_OBJECT

public:
    // Binds on every local address. A port that cannot be bound is not
    // reported: the server then simply receives nothing for this run.
    UDPServer(quint16 port, QSoundButtons* buttons, QObject* parent = nullptr);

public slots:
    // Handles every datagram that is waiting, in arrival order.
    void readyRead();

private:
    QSoundButtons* buttons; // not owned
    QUdpSocket* socket;     // a child of this object
};
