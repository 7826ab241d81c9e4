#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>

// A JACK server with the dummy driver, private to one test process.
// It runs under a server name of its own, which is also put into this
// process's JACK_DEFAULT_SERVER, so every JACK client of the test (and every
// child process started afterwards) talks to it and to no other server.
// A few such servers run at once, each in a test process with a /dev/shm of
// its own (PrivateShm.h); a test waits in the constructor while all the
// slots for them are taken.
class JackServer
{
public:
    explicit JackServer(int periodFrames = 64, int sampleRate = 48000);
    ~JackServer();

    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    // True once a client could connect.
    bool running() const { return running_; }
    const std::string& name() const { return name_; }
    int sampleRate() const { return sampleRate_; }
    int periodFrames() const { return periodFrames_; }

    // Ends the server at once (SIGKILL), as a crash would, and waits for the
    // process to be gone; its clients are left to find out for themselves.
    void kill();
    // Starts a server of the same name again after kill(); true once a
    // client can connect.
    bool restart();

private:
    bool startOnce(std::chrono::steady_clock::time_point deadline);
    void startWithRetries();

    std::string name_;
    pid_t pid_ = -1;
    int lockFd_ = -1;
    bool running_ = false;
    int sampleRate_;
    int periodFrames_;
};
