// The log's sink, in this process: while one is set it takes everything the
// log would have written, standard output gets nothing, and listeners still
// hear their lines; an empty sink gives the log back to standard output.
#include "ConsoleLog.h"
#include "LogLines.h"

#include <gtest/gtest.h>

#include <string>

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

    EXPECT_EQ(logLinesMarkingUnstamped(sunk), (std::vector<std::string>{"into the sink", "a line left open"}))
        << sunk;
    EXPECT_EQ(logLinesMarkingUnstamped(printed), std::vector<std::string>{"back on stdout"}) << printed;
    QStringList texts;
    for (const QString& line : heard)
        texts << withoutStamp(line);
    EXPECT_EQ(texts, QStringList({"into the sink", "back on stdout"}));
}

} // namespace
