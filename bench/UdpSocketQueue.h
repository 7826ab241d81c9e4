#pragma once

// The kernel's view of the UDP sockets bound to one local port, from
// /proc/net/udp and /proc/net/udp6: datagrams it threw away because a
// socket's receive queue was full, and the bytes waiting in the queues now.
// Both only ever concern the sockets of that port, not the machine's traffic.
struct UdpSocketQueue
{
    int sockets = 0;           // how many sockets are bound to the port
    long long drops = 0;       // since each socket was created
    long long queuedBytes = 0; // waiting to be read, as the kernel counts them
};

UdpSocketQueue readUdpSocketQueue(unsigned port);
