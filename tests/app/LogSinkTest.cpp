// The log's sink, in this process: while one is set it takes everything the
// log would have written, standard output gets nothing, and listeners still
// hear their lines; an empty sink gives the log back to standard output.
#include "ConsoleLog.h"
#include "LogLines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(LogSink, TakesWhatStandardOutputWouldHaveGotUntilItIsCleared)
{
    std::string sunk;
    QStringList heard;
    const int id = addLogListener([&](const QString& line) { heard << line; });

    std::fflush(stdout);
    testing::internal::CaptureStdout();
    setLogSink([&](const std::string& bytes) { sunk += bytes; });
    logMessage("into the sink", true);
    logMessage("a line left open", false);
    flushLog(); // the open part goes to the sink too, as it would to stdout
    setLogSink({});
    logMessage("back on stdout", true);
    const std::string printed = testing::internal::GetCapturedStdout();
    removeLogListener(id);

    EXPECT_EQ(logLinesMarkingUnstamped(sunk), (std::vector<std::string>{"into the sink", "a line left open"})) << sunk;
    EXPECT_EQ(logLinesMarkingUnstamped(printed), std::vector<std::string>{"back on stdout"}) << printed;
    QStringList texts;
    for (const QString& line : heard)
        texts << withoutStamp(line);
    EXPECT_EQ(texts, QStringList({"into the sink", "back on stdout"}));
}

// Lines logged whole by several threads at once come out whole, each once:
// the text and its line end are never split by another thread's line.
TEST(LogSink, LinesOfSeveralThreadsStayWhole)
{
    std::string sunk;
    setLogSink([&](const std::string& bytes) { sunk += bytes; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 300; ++i)
                logMessage(QStringLiteral("thread %1 line %2").arg(t).arg(i), true);
        });
    for (std::thread& thread : threads)
        thread.join();
    setLogSink({});

    const std::vector<std::string> lines = logLinesMarkingUnstamped(sunk);
    ASSERT_EQ(lines.size(), 1200u);
    std::vector<int> next(4, 0); // each thread's lines in its own order
    for (const std::string& line : lines) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < 4) << line;
        EXPECT_EQ(i, next[std::size_t(t)]++) << line;
    }
}

} // namespace
