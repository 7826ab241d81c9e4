#pragma once

#include <QHostAddress>
#include <QString>
#include <QtGlobal>

#include <sys/socket.h>

// A bound UDP socket read with the system's own calls. Qt binds it (so the
// reasons it gives for a port it cannot bind stay those the guide lists), and
// the descriptor is then taken over: a press then costs one receive call
// rather than the three peeks and a read that QUdpSocket makes for each
// datagram, and no address object is built unless a line names the sender.
// Owns the descriptor; closes it when it goes.
class DatagramSocket
{
public:
    DatagramSocket() = default;
    ~DatagramSocket();

    DatagramSocket(const DatagramSocket&) = delete;
    DatagramSocket& operator=(const DatagramSocket&) = delete;

    // Binds, not shared with another program. False with the reason in
    // error when it cannot.
    bool bind(const QHostAddress& address, quint16 port, QString& error);

    int descriptor() const { return descriptor_; }
    quint16 localPort() const { return localPort_; }
    // Asks the system for a receive queue of that many bytes; it caps the
    // size at what it allows.
    void setReceiveBufferSize(int bytes);

    // The sender of a datagram as the system gives it.
    struct Sender
    {
        sockaddr_storage address{};
    };

    // Reads the next waiting datagram into buffer, without waiting for one.
    // Its size (cut at size bytes), or -1 when none waits or the read failed.
    int receive(char* buffer, int size, Sender& from);

    // "address:port" of a sender, the address as Qt writes it ("::ffff:1.2.3.4:5000").
    static QString senderText(const Sender& from);

private:
    int descriptor_ = -1;
    quint16 localPort_ = 0;
};
