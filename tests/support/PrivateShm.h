#pragma once

// JACK 2 keeps the sockets, semaphores and shared memory of every server and
// client in the machine's one /dev/shm, and names a client's socket after the
// client and the user alone (/dev/shm/jack_<client>_<uid>_0). Two clients of
// the same name on two servers side by side ("tambrix", "probe") therefore
// take each other's socket while they open, and one of them fails to open or
// waits in vain for its server. A test process with a /dev/shm of its own (a
// fresh tmpfs in a mount namespace of its own) shares none of that with the
// JACK servers of other processes.
//
// Call first thing in main, before any thread runs: the namespace is the
// calling thread's. Uses the process's own rights where it has them (root),
// else a user namespace that maps the user to itself; false where neither is
// allowed, and the process then works with the machine's /dev/shm.
bool enterPrivateShm();

// True once enterPrivateShm() succeeded in this process.
bool hasPrivateShm();
