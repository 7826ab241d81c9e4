#pragma once

#include "ConsoleLog.h"

#include <memory>
#include <mutex>
#include <string>

// What the console log wrote while an action ran (stamps and line feeds
// included), caught through the log's own sink rather than by taking over
// standard output. The text is shared with the sink, since a thread that is
// logging at the moment the capture ends may still hold it briefly.
template<typename Action> std::string loggedDuring(Action&& action)
{
    struct Text
    {
        std::mutex mutex;
        std::string bytes;
    };
    const auto text = std::make_shared<Text>();
    struct SinkGuard
    {
        ~SinkGuard() { setLogSink({}); }
    };
    {
        setLogSink([text](const std::string& bytes) {
            std::lock_guard<std::mutex> lock(text->mutex);
            text->bytes += bytes;
        });
        SinkGuard guard;
        action();
    }
    std::lock_guard<std::mutex> lock(text->mutex);
    return text->bytes;
}
