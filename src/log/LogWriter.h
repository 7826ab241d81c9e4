#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

// Carries the console log to standard output without ever making the event
// loop wait for whoever reads it. While the reader keeps up, a line is
// written at once by the caller (it has left when append returns). When
// stdout cannot take it now (a paused terminal, a pipe nobody drains), the
// rest goes into a bounded buffer that a thread of its own writes out, and
// later lines queue behind it, in order, until it has drained; what does not
// fit is dropped whole. A reader that has gone away costs nothing either: the
// write fails and the bytes are discarded.
class LogWriter
{
public:
    // The one writer of the process. It is never destroyed: its thread may be
    // stuck in a write to a stalled reader when the process ends, and must not
    // outlive the object it uses.
    static LogWriter& instance();

    // Writes or queues bytes that end with a line feed. False when they did
    // not fit in the buffer, leaving keepFree bytes of it free, and were
    // dropped.
    bool append(const std::string& bytes, std::size_t keepFree = 0);

    // Waits until everything queued so far has been written (or failed), at
    // most for the timeout. False when the reader did not keep up in time.
    bool flush(std::chrono::milliseconds timeout);

    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Big enough for every line of a start-up and a long burst of button
    // lines, small enough that a reader who never reads costs little.
    static constexpr std::size_t capacity = 1 << 20;

private:
    explicit LogWriter(int fd);
    void run();

    const int fd_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::string pending_;
    bool writing_ = false;
    std::thread thread_;
};
