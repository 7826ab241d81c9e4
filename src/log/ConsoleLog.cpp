#include "ConsoleLog.h"

#include "LogWriter.h"

#include <QByteArray>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// How long the end of the process waits for a slow reader to take the last
// lines: long enough for any reader that is reading, short enough that a
// stalled one cannot hold the server up.
constexpr std::chrono::milliseconds exitFlushTimeout{200};

// By the C library, not QDateTime: Qt's local time is not safe to read from
// several threads at once, and a thread that raced another's first read got
// an invalid time and a line with no stamp at all.
// localtime_r takes the C library's time-zone lock, which another thread
// may hold for a while (QSettings reading dates on a reload's worker): a
// hello once waited 16 ms for it. The stamp changes once a second, so each
// thread asks once a second. Plain bytes, so that nothing of it is torn
// down before a last line at the end of the process.
QString stamp()
{
    thread_local std::time_t stamped = -1;
    thread_local char text[16] = "[00:00:00] ";
    const std::time_t now = std::time(nullptr);
    if (now != stamped) {
        std::tm local{};
        if (localtime_r(&now, &local) != nullptr)
            std::snprintf(text, sizeof text, "[%02d:%02d:%02d] ", local.tm_hour, local.tm_min, local.tm_sec);
        else
            std::snprintf(text, sizeof text, "[00:00:00] ");
        stamped = now;
    }
    return QString::fromLatin1(text);
}

// The listeners, copied on every change so that handing out a line only loads
// a pointer: a listener added or removed meanwhile never makes a logging
// thread wait for more than that load.
class LogListeners
{
public:
    using List = std::vector<std::pair<int, LogListener>>;

    int add(LogListener listener)
    {
        std::lock_guard<std::mutex> lock(change_);
        auto next = std::make_shared<List>(*std::atomic_load(&list_));
        next->emplace_back(++lastId_, std::move(listener));
        std::atomic_store(&list_, std::shared_ptr<const List>(std::move(next)));
        return lastId_;
    }

    void remove(int id)
    {
        std::lock_guard<std::mutex> lock(change_);
        auto next = std::make_shared<List>(*std::atomic_load(&list_));
        for (auto it = next->begin(); it != next->end(); ++it)
            if (it->first == id) {
                next->erase(it);
                break;
            }
        std::atomic_store(&list_, std::shared_ptr<const List>(std::move(next)));
    }

    // Every line of bytes (which end with a line feed) to every listener. A
    // line that a listener logs while it is being called is not handed back,
    // so a listener that reports its own trouble cannot loop.
    void handOut(const std::string& bytes)
    {
        static thread_local bool handingOut = false;
        if (handingOut)
            return;
        const std::shared_ptr<const List> list = std::atomic_load(&list_);
        if (list->empty())
            return;
        handingOut = true;
        std::size_t start = 0;
        for (std::size_t end = bytes.find('\n'); end != std::string::npos; end = bytes.find('\n', start)) {
            const QString line = QString::fromUtf8(bytes.data() + start, static_cast<int>(end - start));
            for (const auto& entry : *list)
                entry.second(line);
            start = end + 1;
        }
        handingOut = false;
    }

private:
    std::mutex change_;
    std::shared_ptr<const List> list_ = std::make_shared<List>();
    int lastId_ = 0;
};

LogListeners& listeners()
{
    // Never destroyed: a line may be logged at exit.
    static LogListeners* const instance = new LogListeners;
    return *instance;
}

// The sink that takes the log instead of the writer, if any. Swapped whole,
// like the listeners, so a logging thread only ever loads a pointer.
class SinkSlot
{
public:
    void set(LogSink sink)
    {
        std::shared_ptr<const LogSink> next;
        if (sink)
            next = std::make_shared<const LogSink>(std::move(sink));
        std::atomic_store(&sink_, std::move(next));
    }

    std::shared_ptr<const LogSink> get() const { return std::atomic_load(&sink_); }

private:
    std::shared_ptr<const LogSink> sink_;
};

SinkSlot& sinkSlot()
{
    // Never destroyed: a line may be logged at exit.
    static SinkSlot* const instance = new SinkSlot;
    return *instance;
}

// Builds console lines and hands every completed one to the writer thread.
// A line begun with logMessage(text, false) stays here until a piece ending
// in a line feed completes it, so the writer only ever sees whole lines and
// a dropped line is dropped whole. The server logs from the event loop alone;
// a lock still keeps a line of another thread (a test's, a tool's) whole.
class LineAssembler
{
public:
    void add(const std::string& bytes)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        open_.append(bytes);
        const std::size_t end = open_.rfind('\n');
        if (end == std::string::npos)
            return;
        std::string complete = open_.substr(0, end + 1);
        open_.erase(0, end + 1);
        if (const auto sink = sinkSlot().get())
            (*sink)(complete);
        else
            handOver(complete);
        // Unlocked: a listener that logs must not wait on itself.
        lock.unlock();
        listeners().handOut(complete);
    }

    // The open part of a line goes out too: the process is ending. Plainly,
    // without a note on dropped lines: this may run at exit, when the time
    // functions a stamp needs may already be gone.
    void finish()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!open_.empty()) {
            if (const auto sink = sinkSlot().get())
                (*sink)(open_);
            else
                LogWriter::instance().append(open_);
            open_.clear();
        }
    }

private:
    // Once lines are dropped, dropping goes on until the reader has taken
    // half of the buffer: a reader that stalls gives one gap and one note,
    // not a line here and there with a note between each. The next line then
    // goes out behind a note that says how many were dropped; the two go
    // together or not at all.
    void handOver(const std::string& bytes)
    {
        LogWriter& writer = LogWriter::instance();
        if (dropped_ == 0) {
            if (!writer.append(bytes))
                dropped_ += lineCount(bytes);
            return;
        }
        const QString note =
            stamp() + "(" + QString::number(dropped_) + " log lines were dropped: standard output did not keep up)\n";
        if (writer.append(note.toStdString() + bytes, LogWriter::capacity / 2))
            dropped_ = 0;
        else
            dropped_ += lineCount(bytes);
    }

    static long lineCount(const std::string& bytes)
    {
        long count = 0;
        for (char c : bytes)
            count += c == '\n';
        return count > 0 ? count : 1;
    }

    std::mutex mutex_; // guards the two below
    std::string open_;
    long dropped_ = 0;
};

LineAssembler& assembler()
{
    // Never destroyed, like the writer: the last lines go out at exit.
    static LineAssembler* const instance = [] {
        std::atexit([] { flushLog(); });
        return new LineAssembler;
    }();
    return *instance;
}

} // namespace

// Texts are taken as C strings: a U+0000 in the text ends it there (the line
// end of logMessage still follows). Text and line end go in together, so that
// no other thread's line comes between them.
void logMessage(const QString& text, bool lineEnd)
{
    std::string bytes = (stamp() + text).toUtf8().constData();
    if (lineEnd)
        bytes += '\n';
    assembler().add(bytes);
}

void logRaw(const QString& text)
{
    assembler().add(text.toUtf8().constData());
}

int addLogListener(LogListener listener)
{
    return listeners().add(std::move(listener));
}

void removeLogListener(int id)
{
    listeners().remove(id);
}

void setLogSink(LogSink sink)
{
    sinkSlot().set(std::move(sink));
}

void flushLog()
{
    assembler().finish();
    LogWriter::instance().flush(exitFlushTimeout);
}

void terminateServer()
{
    logMessage("Tambrix has been terminated...", true);
    flushLog();
    std::_Exit(1);
}
