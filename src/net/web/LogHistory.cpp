#include "LogHistory.h"

#include "ConsoleLog.h"

#include <QMetaObject>

#include <utility>

LogHistory& LogHistory::instance()
{
    // Never destroyed: lines are logged until the process ends.
    static LogHistory* const history = new LogHistory;
    return *history;
}

LogHistory::LogHistory()
{
    addLogListener([this](const QString& line) { add(line); });
}

void LogHistory::add(const QString& line)
{
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
    if (lines_.size() > static_cast<std::size_t>(kLines))
        lines_.pop_front();
    ++last_;
    if (!notify_ || !receiver_ || notifyWaiting_.exchange(true))
        return;
    // Posted, never called here: the logging thread (whichever it is, and
    // wherever it is in its work) must not write to pages.
    QMetaObject::invokeMethod(
        receiver_.data(),
        [this] {
            notifyWaiting_ = false;
            std::function<void()> notify;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                notify = notify_;
            }
            if (notify)
                notify();
        },
        Qt::QueuedConnection);
}

void LogHistory::setNotify(QObject* receiver, std::function<void()> notify)
{
    std::lock_guard<std::mutex> lock(mutex_);
    receiver_ = notify ? receiver : nullptr;
    notify_ = std::move(notify);
    notifyWaiting_ = false;
}

LogHistory::Snapshot LogHistory::snapshot() const
{
    return linesAfter(0);
}

LogHistory::Snapshot LogHistory::linesAfter(quint64 after) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    Snapshot result;
    result.last = last_;
    const quint64 first = last_ - lines_.size() + 1; // the number of lines_.front()
    if (after + 1 < first)
        result.skipped = first - after - 1;
    for (quint64 number = std::max(first, after + 1); number <= last_; ++number)
        result.lines << lines_[static_cast<std::size_t>(number - first)];
    return result;
}
