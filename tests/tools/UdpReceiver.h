#pragma once

// A real UDP socket on 127.0.0.1 that collects what tambrix-send sends.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

class UdpReceiver
{
public:
    UdpReceiver(); // binds a free port on 127.0.0.1
    ~UdpReceiver();
    UdpReceiver(const UdpReceiver&) = delete;
    UdpReceiver& operator=(const UdpReceiver&) = delete;

    std::uint16_t port() const { return port_; }

    // The next datagram, or nothing when none arrives within `timeout`.
    std::optional<std::string> receive(std::chrono::milliseconds timeout);

private:
    int socket_ = -1;
    std::uint16_t port_ = 0;
};
