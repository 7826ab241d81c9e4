#include "OwnNetwork.h"

#include <cstdlib>

#include <sched.h>

namespace {

bool entered = false;

} // namespace

bool enterOwnNetwork()
{
    // Only loopback, with the multicast routes on it.
    entered = unshare(CLONE_NEWNET) == 0 && std::system("ip link set lo up") == 0 &&
              std::system("ip route add 224.0.0.0/4 dev lo") == 0;
    return entered;
}

bool inOwnNetwork()
{
    return entered;
}
