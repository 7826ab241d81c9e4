/*
 * Binds a loopback UDP socket when constructed, so datagrams sent to port() queue in the kernel
 * until receive() takes them one at a time.
 */
#include "UdpReceiver.h"

#include <stdexcept>
#include <vector>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

UdpReceiver::UdpReceiver()
{
    socket_ = socket(AF_INET, SOCK_DGRAM, 0);
    if (socket_ < 0)
        throw std::runtime_error("socket failed");
    // Room for the largest datagram plus a burst of small ones.
    const int size = 1 << 20;
    setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    // The zeroed sin_port asks the kernel for a free port, which getsockname reads back below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("bind failed");
    socklen_t length = sizeof address;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
}

UdpReceiver::~UdpReceiver()
{
    close(socket_);
}

std::optional<std::string> UdpReceiver::receive(std::chrono::milliseconds timeout)
{
    pollfd fd{socket_, POLLIN, 0};
    // Zero means the time ran out, a negative result an error; both give nothing.
    if (poll(&fd, 1, static_cast<int>(timeout.count())) <= 0)
        return std::nullopt;
    std::vector<char> buffer(65536);
    const ssize_t n = recv(socket_, buffer.data(), buffer.size(), 0);
    if (n < 0)
        return std::nullopt;
    // The explicit length keeps zero bytes, and an empty datagram yields an empty string rather
    // than nothing.
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}
