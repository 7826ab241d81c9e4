/*
 * Moves log bytes to a file descriptor on a background thread. append queues them in pending_, run
 * swaps the queue out and writes it, and flush waits until both are done. mutex_ guards pending_
 * and writing_ but is not held during a write.
 */
#include "LogWriter.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

LogWriter& LogWriter::instance()
{
    // Never deleted, since the detached thread may still use the object while statics are
    // destroyed at exit.
    static LogWriter* const writer = new LogWriter(STDOUT_FILENO);
    return *writer;
}

LogWriter::LogWriter(int fd)
    : fd_(fd)
    , thread_([this] { run(); })
{
    thread_.detach();
}

bool LogWriter::append(const std::string& bytes)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Bytes that do not fit are refused whole; a chunk already swapped out no longer counts.
        if (pending_.size() + bytes.size() > capacity)
            return false;
        pending_ += bytes;
    }
    wake_.notify_one();
    return true;
}

bool LogWriter::flush(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, timeout, [this] { return pending_.empty() && !writing_; });
}

void LogWriter::run()
{
    std::string chunk;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            writing_ = false;
            if (pending_.empty())
                idle_.notify_all();
            wake_.wait(lock, [this] { return !pending_.empty(); });
            chunk.swap(pending_);
            pending_.clear();
            // Set under the same lock as the swap, or flush could take an empty queue for a
            // delivered one.
            writing_ = true;
        }
        std::size_t done = 0;
        while (done < chunk.size()) {
            const ssize_t n = ::write(fd_, chunk.data() + done, chunk.size() - done);
            if (n > 0)
                done += static_cast<std::size_t>(n);
            else if (n < 0 && errno == EINTR)
                continue;
            else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // Someone made stdout non-blocking; this thread may wait.
                pollfd ready{fd_, POLLOUT, 0};
                ::poll(&ready, 1, -1);
            }
            else
                break; // the reader is gone (EPIPE) or stdout is unusable: drop it
        }
        chunk.clear();
    }
}
