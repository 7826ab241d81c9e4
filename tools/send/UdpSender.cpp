/*
 * Resolves the host once in the constructor, opens a matching socket and keeps a copy of the
 * address, which every send() then uses. Failures are thrown as std::runtime_error, and the
 * destructor closes the socket.
 */
#include "UdpSender.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <netdb.h>
#include <unistd.h>

namespace controller {

UdpSender::UdpSender(const std::string& host, std::uint16_t port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    // The port is passed as digits, so no service name needs looking up.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (status != 0)
        throw std::runtime_error("cannot find host '" + host + "': " + gai_strerror(status));
    // Frees the list on every way out, including the throw below.
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> results(found, &freeaddrinfo);

    socket_ = ::socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (socket_ < 0)
        throw std::runtime_error(std::string("cannot open a UDP socket: ") + std::strerror(errno));
    // The address must be copied, as the list it lies in is freed when the constructor ends.
    std::memcpy(&address_, found->ai_addr, found->ai_addrlen);
    addressLength_ = found->ai_addrlen;
}

UdpSender::~UdpSender()
{
    if (socket_ >= 0)
        ::close(socket_);
}

void UdpSender::send(const std::string& datagram)
{
    const ssize_t sent = ::sendto(socket_, datagram.data(), datagram.size(), 0,
                                  reinterpret_cast<const sockaddr*>(&address_), addressLength_);
    if (sent < 0) {
        // Saved first, because building the message may change errno.
        const int error = errno;
        std::string message =
            "cannot send a datagram of " + std::to_string(datagram.size()) + " bytes: " + std::strerror(error);
        if (error == EMSGSIZE)
            message += " (UDP carries at most 65507 bytes over IPv4: the preset name is too long)";
        throw std::runtime_error(message);
    }
    if (static_cast<std::size_t>(sent) != datagram.size())
        throw std::runtime_error("the datagram was sent only in part");
}

} // namespace controller
