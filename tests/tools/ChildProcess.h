#pragma once

// Runs the tools and the server as real child processes.

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

struct ProcessResult
{
    int exitStatus = -1;   // -1 when the process did not exit normally in time
    std::string out;
    std::string err;
};

// Runs the program to its end (killed after `timeout`), with its standard
// output and standard error captured apart.
ProcessResult runProcess(const std::vector<std::string>& command,
                         std::chrono::milliseconds timeout = std::chrono::seconds(30));

// A long-running child on a pseudo-terminal, as a person would start it: its
// standard output is then line-buffered, so log lines arrive as written.
// The destructor ends the child.
class TerminalProcess
{
public:
    explicit TerminalProcess(const std::vector<std::string>& command);
    ~TerminalProcess();
    TerminalProcess(const TerminalProcess&) = delete;
    TerminalProcess& operator=(const TerminalProcess&) = delete;

    enum class Wait { Found, Exited, TimedOut };
    // Reads the output until it holds `text`, the child exits, or the deadline passes.
    Wait waitFor(const std::string& text, std::chrono::milliseconds timeout);

    const std::string& output() const { return output_; }

private:
    bool readSome(int timeoutMs);   // false once the terminal is closed

    pid_t pid_ = -1;
    int terminal_ = -1;
    bool closed_ = false;
    std::string output_;
};
