#include "LogCapture.h"

#include "LogLines.h"

#include <gtest/gtest.h>

#include <cstdio>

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
    if (!capturing_)
        return {};
    std::fflush(stdout);
    capturing_ = false;
    return logLinesMarkingUnstamped(testing::internal::GetCapturedStdout());
}
