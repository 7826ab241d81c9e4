// Listeners of the console log, in this process: they get whole lines, with
// their stamps and without line feeds, from whichever thread logs.
#include "ConsoleLog.h"
#include "LogLines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

TEST(LogListener, GetsEveryCompletedLineOnceAndNothingAfterRemoval)
{
    std::mutex mutex;
    QStringList heard;
    const int id = addLogListener([&](const QString& line) {
        std::lock_guard<std::mutex> lock(mutex);
        heard << line;
    });
    logMessage("one", true);
    logMessage("two begun ", false); // a line in pieces comes out whole
    logRaw("and ");
    logRaw("ended\n");
    logMessage("100% \xc3\xa9t\xc3\xa9", true);
    removeLogListener(id);
    logMessage("after removal", true);

    ASSERT_EQ(heard.size(), 3) << heard.join('|').toStdString();
    for (const QString& line : heard)
        EXPECT_EQ(stampLength(line), 11) << line.toStdString();
    QStringList texts;
    for (const QString& line : heard)
        texts << withoutStamp(line);
    EXPECT_EQ(texts, QStringList({"one", "two begun and ended", QString::fromUtf8("100% \xc3\xa9t\xc3\xa9")}));
}

TEST(LogListener, ALineTheListenerLogsIsNotHandedBackToIt)
{
    std::atomic<int> calls{0};
    const int id = addLogListener([&](const QString&) {
        ++calls;
        logMessage("the listener's own line", true);
    });
    logMessage("first", true);
    removeLogListener(id);
    EXPECT_EQ(calls.load(), 1);
}

// Listeners added and removed on another thread while lines are logged (the
// log itself is written by one thread at a time): each line reaches the
// listener that stays exactly once.
TEST(LogListener, ListenersComeAndGoOnAnotherThreadWhileLinesAreLogged)
{
    std::atomic<int> heard{0};
    const int stays = addLogListener([&](const QString& line) {
        if (line.endsWith(" from a thread"))
            ++heard;
    });
    std::atomic<bool> done{false};
    std::thread churn([&] {
        while (!done)
            removeLogListener(addLogListener([](const QString&) {}));
    });
    std::thread writer([] {
        for (int i = 0; i < 800; ++i)
            logMessage("line from a thread", true);
    });
    writer.join();
    done = true;
    churn.join();
    removeLogListener(stays);
    EXPECT_EQ(heard.load(), 800);
}

} // namespace
