#include "UdpSocketQueue.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Lines look like
//   sl  local_address rem_address   st tx_queue:rx_queue tr tm->when retrnsmt uid timeout inode ref pointer drops
//   12: 00000000:0D7F 00000000:0000 07 00000000:00000000 00:00000000 00000000 0 0 4711 2 0000000000000000 0
// with addresses and queues in hex, drops in decimal.
void addSockets(const char* table, unsigned port, UdpSocketQueue& result)
{
    std::ifstream in(table);
    std::string line;
    std::getline(in, line); // the heading
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        if (!(fields >> slot >> local >> remote >> state >> queues))
            continue;
        const auto colon = local.rfind(':');
        if (colon == std::string::npos || std::stoul(local.substr(colon + 1), nullptr, 16) != port)
            continue;
        std::string word, last;
        while (fields >> word)
            last = word;
        ++result.sockets;
        result.drops += std::stoll(last);
        const auto queueColon = queues.find(':');
        if (queueColon != std::string::npos)
            result.queuedBytes += std::stoll(queues.substr(queueColon + 1), nullptr, 16);
    }
}

} // namespace

UdpSocketQueue readUdpSocketQueue(unsigned port)
{
    UdpSocketQueue result;
    addSockets("/proc/net/udp", port, result);
    addSockets("/proc/net/udp6", port, result);
    return result;
}
