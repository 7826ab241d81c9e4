#include "LogLines.h"
#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QProcess>
#include <QTimeZone>

#include <chrono>

namespace {

const QString probe = QStringLiteral(CONSOLE_LOG_PROBE);

TEST(ConsoleLog, WritesStampedUtf8Lines)
{
    struct Case
    {
        const char* name;
        QStringList steps;
        QByteArray expected; // with every stamp as "[T] "
    };
    const Case cases[] = {
        {"one line", {"line:hello"}, "[T] hello\n"},
        {"empty text", {"line:"}, "[T] \n"},
        {"two lines", {"line:one", "line:two"}, "[T] one\n[T] two\n"},
        {"open line", {"open:no end"}, "[T] no end"},
        {"continued line", {"open:midi: ", "raw:90 ", "raw:3C 7F\n", "line:next"}, "[T] midi: 90 3C 7F\n[T] next\n"},
        {"log into an open line", {"open:first", "line:second"}, "[T] first[T] second\n"},
        {"raw alone", {"raw:bare"}, "bare"},
        {"percent signs", {"line:100% %s %d %n %%"}, "[T] 100% %s %d %n %%\n"},
        {"outside ASCII",
         {"line:Gr\xC3\xBC\xC3\x9F"
          "e \xE2\x9C\x93 \xF0\x9F\x8E\xB9"},
         "[T] Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x9C\x93 \xF0\x9F\x8E\xB9\n"},
        {"U+0000 cuts the text", {"line:cut<NUL>away", "raw:raw<NUL>gone", "line:"}, "[T] cut\nraw[T] \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramResult result = runProgram(probe, c.steps);
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(unstamped(QString::fromUtf8(result.out)).toUtf8(), c.expected);
        EXPECT_EQ(result.err, QByteArray());
    }
}

TEST(ConsoleLog, StampsWithLocalTimeOfDay)
{
    // A zone far from UTC, so a stamp in UTC (or in the test's own zone)
    // would not fall between the two readings of the clock.
    const char* zone = "XYZ-13:30"; // POSIX TZ: 13 h 30 min east of UTC
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TZ", zone);
    const QTimeZone offset(13 * 3600 + 30 * 60);

    const QDateTime before = QDateTime::currentDateTimeUtc().toTimeZone(offset);
    const ProgramResult result = runProgram(probe, {"line:tick"}, QString(), environment);
    const QDateTime after = QDateTime::currentDateTimeUtc().toTimeZone(offset);
    ASSERT_TRUE(result.finished);

    ASSERT_EQ(result.out.size(), 16) << result.out.constData();
    const QTime stamp = QTime::fromString(QString::fromLatin1(result.out.mid(1, 8)), "hh:mm:ss");
    ASSERT_TRUE(stamp.isValid()) << result.out.constData();
    // Whole seconds: the reading before may lie up to a second past the stamp.
    const QDateTime stamped(before.date(), stamp, offset);
    const QDateTime stampedNextDay = stamped.addDays(1); // the run crossed midnight
    const bool inRange = (stamped >= before.addSecs(-1) && stamped <= after) ||
                         (stampedNextDay >= before.addSecs(-1) && stampedNextDay <= after);
    EXPECT_TRUE(inRange) << result.out.constData() << " between " << before.toString("hh:mm:ss").toStdString()
                         << " and " << after.toString("hh:mm:ss").toStdString();
}

// Output piped to a reader (a service manager, tee) must arrive line by line
// while the server runs, not when its buffer fills or the process ends.
TEST(ConsoleLog, LinesReachAPipeWhileTheProcessRuns)
{
    QProcess process;
    process.start(probe, {"line:started", "wait", "open:midi:", "raw: 90 3C 7F\n", "wait", "line:done"});
    ASSERT_TRUE(process.waitForStarted());

    QByteArray received;
    auto readUntil = [&](const QByteArray& wanted) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!unstamped(QString::fromUtf8(received)).toUtf8().endsWith(wanted) &&
               std::chrono::steady_clock::now() < deadline) {
            process.waitForReadyRead(100);
            received += process.readAllStandardOutput();
        }
        return unstamped(QString::fromUtf8(received)).toUtf8();
    };

    EXPECT_EQ(readUntil("[T] started\n"), "[T] started\n");
    EXPECT_EQ(process.state(), QProcess::Running);
    process.write("\n");
    EXPECT_EQ(readUntil("[T] midi: 90 3C 7F\n"), "[T] started\n[T] midi: 90 3C 7F\n");
    EXPECT_EQ(process.state(), QProcess::Running);
    process.write("\n");
    ASSERT_TRUE(process.waitForFinished(10000));
    received += process.readAllStandardOutput();
    EXPECT_EQ(unstamped(QString::fromUtf8(received)).toUtf8(), "[T] started\n[T] midi: 90 3C 7F\n[T] done\n");
}

} // namespace
