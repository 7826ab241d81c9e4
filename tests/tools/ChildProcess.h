#pragma once

// Runs the tools as real child processes.

#include <chrono>
#include <string>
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
