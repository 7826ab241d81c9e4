#pragma once

#include <cstdint>
#include <string>

#include <sys/socket.h>

namespace controller {

// One UDP socket aimed at one server address. The socket is left
// unconnected, so an ICMP "port unreachable" from an earlier datagram does not
// make a later send fail: like the pad app, the sender does not care whether
// anybody listens.
class UdpSender
{
public:
    // Resolves the host; throws std::runtime_error when it cannot.
    UdpSender(const std::string& host, std::uint16_t port);
    ~UdpSender();
    UdpSender(const UdpSender&) = delete;
    UdpSender& operator=(const UdpSender&) = delete;

    // Sends the bytes as one datagram; throws std::runtime_error on failure.
    void send(const std::string& datagram);

private:
    int socket_ = -1;
    sockaddr_storage address_{};
    socklen_t addressLength_ = 0;
};

} // namespace controller
