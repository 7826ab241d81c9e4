#include "DatagramSocket.h"

#include <QNetworkInterface>
#include <QUdpSocket>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

DatagramSocket::~DatagramSocket()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

bool DatagramSocket::bind(const QHostAddress& address, quint16 port, QString& error)
{
    QUdpSocket socket;
    // Not shared: with the platform's default mode (SO_REUSEADDR on Unix) a
    // second program that does the same - another server, say - would bind
    // the same port as well, and the datagrams would go to only one of them,
    // with both claiming to listen.
    if (!socket.bind(address, port, QAbstractSocket::DontShareAddress)) {
        error = socket.errorString();
        return false;
    }
    // A copy of the descriptor outlives the QUdpSocket, which closes its own;
    // the socket, bound and non-blocking, stays with the copy.
    descriptor_ = ::fcntl(static_cast<int>(socket.socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (descriptor_ < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    localPort_ = socket.localPort();
    return true;
}

void DatagramSocket::setReceiveBufferSize(int bytes)
{
    ::setsockopt(descriptor_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

int DatagramSocket::receive(char* buffer, int size, Sender& from)
{
    for (;;) {
        socklen_t length = sizeof from.address;
        const ssize_t got = ::recvfrom(descriptor_, buffer, static_cast<size_t>(size), MSG_DONTWAIT,
                                       reinterpret_cast<sockaddr*>(&from.address), &length);
        if (got >= 0)
            return static_cast<int>(got);
        if (errno != EINTR)
            return -1;
    }
}

QString DatagramSocket::senderText(const Sender& from)
{
    QHostAddress address(reinterpret_cast<const sockaddr*>(&from.address));
    quint16 port = 0;
    if (from.address.ss_family == AF_INET6) {
        const auto& ipv6 = reinterpret_cast<const sockaddr_in6&>(from.address);
        port = ntohs(ipv6.sin6_port);
        // Named after its interface, as QUdpSocket names it.
        if (ipv6.sin6_scope_id != 0)
            address.setScopeId(QNetworkInterface::interfaceNameFromIndex(static_cast<int>(ipv6.sin6_scope_id)));
    } else if (from.address.ss_family == AF_INET) {
        port = ntohs(reinterpret_cast<const sockaddr_in&>(from.address).sin_port);
    }
    return address.toString() + ":" + QString::number(port);
}
