// The runner every test of a real program goes through: what it reads must be
// all the child wrote, and the end it reports must be the child's own.
#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>

namespace {

using namespace std::chrono_literals;

// More than a pipe holds, so the child only gets to its end if the output is
// read while it runs; and what it wrote just before the end still arrives.
TEST(ChildProcess, RunToTheEndKeepsOutputErrorsAndExitStatusApart)
{
    const ProcessResult run =
        runProcess({"sh", "-c", "head -c 300000 /dev/zero | tr '\\0' x; echo oops >&2; printf end; exit 3"});
    EXPECT_EQ(run.exitStatus, 3);
    ASSERT_EQ(run.out.size(), 300003u);
    EXPECT_EQ(run.out.substr(run.out.size() - 4), "xend");
    EXPECT_EQ(run.err, "oops\n");
}

// A reader that goes away ends a writer by SIGPIPE, as in a shell, even when
// this process ignores the signal; and the end shows as the signal.
TEST(ChildProcess, AClosedReaderEndsTheChildBySigpipeWhateverThisProcessIgnores)
{
    struct sigaction ignore = {};
    struct sigaction before = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);
    ChildProcess child({"yes"});
    sigaction(SIGPIPE, &before, nullptr);

    EXPECT_FALSE(child.readOutput(ChildProcess::Clock::now() + 10s).empty());
    child.closeOutput();
    const std::optional<int> status = child.waitForEnd(10s);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFSIGNALED(*status)) << "exit status " << WEXITSTATUS(*status);
    EXPECT_EQ(WTERMSIG(*status), SIGPIPE);
}

// A process the child leaves behind keeps the output pipe open; the child's
// end is still the end of the run, not the timeout's.
TEST(ChildProcess, TheChildsEndEndsTheRunWhileAProcessItLeftHoldsTheOutput)
{
    const ProcessResult run = runProcess({"sh", "-c", "sleep 60 & echo $!"}, 20s);
    const pid_t left = static_cast<pid_t>(std::stol(run.out.empty() ? "0" : run.out));
    if (left > 0)
        kill(left, SIGKILL);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_GT(left, 0) << run.out;
}

} // namespace
