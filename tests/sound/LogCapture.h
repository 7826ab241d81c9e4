#pragma once

#include <string>
#include <vector>

// Catches what the server writes to standard output while it lives. lines()
// ends the capture and returns the log lines without their "[hh:mm:ss] "
// stamps; a line without a well-formed stamp is returned whole, prefixed with
// "NO STAMP: ", so that a comparison shows it.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();

    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines();

private:
    bool capturing_ = true;
};
