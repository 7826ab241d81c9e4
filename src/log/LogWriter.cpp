#include "LogWriter.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <unistd.h>

namespace {

// Writes as much as stdout takes now without waiting: a pipe that polls
// writable has room for PIPE_BUF bytes, so pieces of that size never block
// (a file always takes them). Returns the bytes done; a reader that has gone
// (EPIPE) or another failure counts as done, the bytes are discarded.
std::size_t writeWhileReady(int fd, const char* data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        pollfd ready{fd, POLLOUT, 0};
        if (::poll(&ready, 1, 0) <= 0 || !(ready.revents & (POLLOUT | POLLERR | POLLHUP)))
            return done;
        const ssize_t n = ::write(fd, data + done, std::min<std::size_t>(size - done, PIPE_BUF));
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return done;
        else
            return size;
    }
    return done;
}

} // namespace

LogWriter& LogWriter::instance()
{
    static LogWriter* const writer = new LogWriter(STDOUT_FILENO);
    return *writer;
}

LogWriter::LogWriter(int fd)
    : fd_(fd)
    , thread_([this] { run(); })
{
    thread_.detach();
}

bool LogWriter::append(const std::string& bytes, std::size_t keepFree)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (pending_.empty() && !writing_) {
            // The usual case: the reader keeps up and the line goes out at
            // once, from the caller's thread, so it is out when this returns.
            const std::size_t done = writeWhileReady(fd_, bytes.data(), bytes.size());
            if (done == bytes.size())
                return true;
            // What is left of a line begun must follow it, so it is kept
            // whatever the buffer holds.
            pending_.assign(bytes, done, std::string::npos);
        } else {
            if (pending_.size() + bytes.size() + keepFree > capacity)
                return false;
            pending_ += bytes;
        }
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
            writing_ = true;
        }
        // This thread may wait for a slow reader; nobody waits for it.
        std::size_t done = 0;
        while (done < chunk.size()) {
            const ssize_t n = ::write(fd_, chunk.data() + done, chunk.size() - done);
            if (n > 0)
                done += static_cast<std::size_t>(n);
            else if (n < 0 && errno == EINTR)
                continue;
            else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd ready{fd_, POLLOUT, 0};
                ::poll(&ready, 1, -1);
            } else {
                break; // the reader is gone (EPIPE) or stdout is unusable: drop it
            }
        }
        chunk.clear();
    }
}
