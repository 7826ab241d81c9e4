#pragma once

// Link finds its peers by multicast on every interface, so the Link tests run
// in a network namespace of their own with only loopback up: no datagram of
// theirs leaves the machine, and every child (the server, a second peer, a
// JACK server) started afterwards is in it too.
//
// Call first thing in main, before any thread starts: a namespace is the
// calling thread's. False without the rights for it (root).
bool enterOwnNetwork();
// True once enterOwnNetwork() succeeded in this process.
bool inOwnNetwork();
