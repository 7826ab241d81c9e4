#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

// The last lines of the console log, kept across restarts for the pad page's
// log pane, so a page opened later still shows how the server started. Every
// line is numbered, so that a page given the history is not sent a line of
// it again, and a page that fell behind knows how many it missed.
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
        quint64 last = 0;    // the number of the last line in lines
        quint64 skipped = 0; // lines after the number asked for that are no longer kept
    };
    Snapshot snapshot() const;
    // The lines numbered above `after` that are still kept.
    Snapshot linesAfter(quint64 after) const;

    // While set, `notify` runs on the receiver's thread after lines were
    // added; however fast lines come, at most one call waits in its event
    // queue, and it takes the new lines itself (linesAfter). Null stops it:
    // with nobody watching, a line costs only its copy into the history.
    void setNotify(QObject* receiver, std::function<void()> notify);

private:
    LogHistory();
    void add(const QString& line);

    mutable std::mutex mutex_; // held only to copy a line in or the lines out
    std::deque<QString> lines_;
    quint64 last_ = 0;
    QPointer<QObject> receiver_;   // guarded by mutex_
    std::function<void()> notify_; // guarded by mutex_
    std::atomic<bool> notifyWaiting_{false};
};
