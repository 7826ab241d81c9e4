#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <deque>
#include <mutex>

// The last lines of the console log, kept across restarts for the pad page's
// log pane, so a page opened later still shows how the server started. Every
// line is numbered, so that a page given the history is not sent a line of
// it again when that line's own notice arrives.
class LogHistory : public QObject
{
    Q_OBJECT

public:
    static constexpr int kLines = 300;

    // The one history of the process; it starts listening to the console log
    // at the first call, so that call belongs at the very start.
    static LogHistory& instance();

    struct Snapshot
    {
        QStringList lines;
        quint64 last = 0; // the number of the last line in lines
    };
    Snapshot snapshot() const;

signals:
    // Emitted on the thread that logged; connect with a queued connection.
    void lineAdded(quint64 number, const QString& line);

private:
    LogHistory();
    void add(const QString& line);

    mutable std::mutex mutex_; // held only to copy a line in or the lines out
    std::deque<QString> lines_;
    quint64 last_ = 0;
};
