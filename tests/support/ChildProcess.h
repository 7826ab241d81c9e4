#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// A program run as a child of the test: its standard output is a pipe this
// object reads only when asked, so a test can also leave it unread (a stalled
// reader) or close it (a reader that went away); standard error is a pipe of
// its own, read along the way so that it never fills. Standard input is
// /dev/null, and the child starts with the signal mask and dispositions a
// shell would give it. Its end is taken with waitpid, so an end by a signal
// shows as what it is. A child still running when the object goes is killed.
class ChildProcess
{
public:
    using Clock = std::chrono::steady_clock;

    struct Options
    {
        // NAME=value entries set on top of this process's environment.
        std::vector<std::string> environment;
        // Where the child starts; empty for this process's own directory.
        std::string workingDirectory;
    };

    // command[0] is looked up in PATH when it holds no slash. Throws when the
    // program cannot be started.
    explicit ChildProcess(const std::vector<std::string>& command, const Options& options = {});
    ~ChildProcess();

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // The next bytes of standard output, waiting for them until `until`.
    // Empty at that time, and once the output has ended: at the end of the
    // pipe, once the reader is closed, or once the child has ended and left
    // nothing more in the pipe.
    std::string readOutput(Clock::time_point until);
    bool outputEnded() const { return output_ < 0; }
    // Closes this end of the output pipe: the child's next write to standard
    // output finds no reader.
    void closeOutput();
    // What the child has written to standard error so far.
    const std::string& errors();

    void sendSignal(int signal) const;
    // False once the child has ended (whether or not its end was taken yet).
    bool running();
    // The wait status once the child has ended, or nothing at the timeout.
    std::optional<int> waitForEnd(std::chrono::milliseconds timeout);

private:
    bool ended();
    void readErrors();

    pid_t pid_ = -1;
    int output_ = -1;
    int errorPipe_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    std::string errors_;
};

// How a program that ran to its end went.
struct ProcessResult
{
    int exitStatus = -1;           // -1 when the process did not exit normally in time
    std::optional<int> waitStatus; // nothing when it was killed at the timeout
    std::string out;
    std::string err;
};

// Runs the program to its end (killed after `timeout`), with its standard
// output and standard error captured apart.
ProcessResult runProcess(const std::vector<std::string>& command,
                         std::chrono::milliseconds timeout = std::chrono::seconds(30),
                         const ChildProcess::Options& options = {});
