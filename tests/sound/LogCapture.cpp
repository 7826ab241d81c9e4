#include "LogCapture.h"

#include "ConsoleLog.h"
#include "LogLines.h"

#include <mutex>

// Shared with the sink, which a thread still logging may hold a moment after
// the capture ended.
struct LogCapture::Text
{
    std::mutex mutex;
    std::string bytes;
};

LogCapture::LogCapture()
    : text_(std::make_shared<Text>())
{
    setLogSink([text = text_](const std::string& bytes) {
        std::lock_guard<std::mutex> lock(text->mutex);
        text->bytes += bytes;
    });
}

LogCapture::~LogCapture()
{
    if (capturing_)
        setLogSink({});
}

std::vector<std::string> LogCapture::lines()
{
    if (!capturing_)
        return {};
    setLogSink({});
    capturing_ = false;
    std::lock_guard<std::mutex> lock(text_->mutex);
    return logLinesMarkingUnstamped(text_->bytes);
}
