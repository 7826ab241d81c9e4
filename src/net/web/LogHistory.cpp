#include "LogHistory.h"

#include "ConsoleLog.h"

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
    quint64 number;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
        if (lines_.size() > static_cast<std::size_t>(kLines))
            lines_.pop_front();
        number = ++last_;
    }
    emit lineAdded(number, line);
}

LogHistory::Snapshot LogHistory::snapshot() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    Snapshot result;
    for (const QString& line : lines_)
        result.lines << line;
    result.last = last_;
    return result;
}
