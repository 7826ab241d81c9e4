#include "LogCapture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <sstream>

namespace {

bool hasStamp(const std::string& line)
{
    static const char pattern[] = "[dd:dd:dd] ";
    if (line.size() < sizeof(pattern) - 1)
        return false;
    for (size_t i = 0; i + 1 < sizeof(pattern); ++i) {
        const bool ok = pattern[i] == 'd' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0
                                          : line[i] == pattern[i];
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

LogCapture::LogCapture()
{
    std::fflush(stdout);
    testing::internal::CaptureStdout();
}

LogCapture::~LogCapture()
{
    if (capturing_)
        testing::internal::GetCapturedStdout();
}

std::vector<std::string> LogCapture::lines()
{
    std::vector<std::string> result;
    if (!capturing_)
        return result;
    std::fflush(stdout);
    capturing_ = false;
    std::istringstream text(testing::internal::GetCapturedStdout());
    for (std::string line; std::getline(text, line);)
        result.push_back(hasStamp(line) ? line.substr(11) : "NO STAMP: " + line);
    return result;
}
