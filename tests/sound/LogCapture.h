#pragma once

#include <memory>
#include <string>
#include <vector>

// Catches what the server logs while it lives, through the log's own sink (so
// nothing reaches standard output meanwhile). lines() ends the capture and
// returns the log lines without their "[hh:mm:ss] " stamps; a line without a
// well-formed stamp is returned whole, prefixed with "NO STAMP: ", so that a
// comparison shows it.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();

    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines();

private:
    struct Text;
    std::shared_ptr<Text> text_;
    bool capturing_ = true;
};
