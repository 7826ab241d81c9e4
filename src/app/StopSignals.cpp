/*
 * Turns SIGINT and SIGTERM into an orderly quit of the Qt event loop. The handler and the watcher
 * share the recorded signal number and the two ends of a pipe: the handler fills one end, the
 * watcher's notifier drains the other, logs and quits. installStopSignals has to run before a
 * StopSignalWatcher is built, because the constructor looks for the read end only once.
 */
#include "StopSignals.h"

#include "ConsoleLog.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Leaves 0 once and is never reset, so a stop noted in one run still counts in the next.
std::atomic<int> receivedSignal{0};
bool stopAnnounced = false;
int wakeRead = -1;
int wakeWrite = -1;

void restoreDefault(int signal)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

extern "C" void onStopSignal(int signal)
{
    int none = 0;
    // The exchange succeeds only while the value is 0: SIGINT followed by SIGTERM keeps SIGINT and
    // takes this branch.
    if (!receivedSignal.compare_exchange_strong(none, signal)) {
        // Already stopping and asked again: end now. The signal is blocked
        // while this handler runs, so it is delivered, with its default
        // action, as soon as the handler returns.
        restoreDefault(signal);
        raise(signal);
        return;
    }
    // write() may change errno under the code that was interrupted.
    const int savedErrno = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = write(wakeWrite, &byte, 1);
    errno = savedErrno;
}

} // namespace

void installStopSignals()
{
    static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");
    int ends[2];
    // Non-blocking, so the handler cannot hang on a full pipe and the draining loop ends once it
    // is empty. The pipe exists before the handlers that write to it.
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead = ends[0];
        wakeWrite = ends[1];
    }

    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

int stopSignalReceived()
{
    return receivedSignal.load();
}

const char* stopSignalName(int signal)
{
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    default:
        return "a signal";
    }
}

void endByStopSignal(int signal)
{
    restoreDefault(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    // A blocked signal would stay pending and raise() would return.
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    // Not reached for SIGINT and SIGTERM; the status a shell would give.
    std::_Exit(128 + signal);
}

void announceStopSignal()
{
    if (stopAnnounced || stopSignalReceived() == 0)
        return;
    stopAnnounced = true;
    logMessage(QStringLiteral("Stopping the server on ") + stopSignalName(stopSignalReceived()) + "...", true);
}

StopSignalWatcher::StopSignalWatcher()
    : notifier_(wakeRead >= 0 ? new QSocketNotifier(wakeRead, QSocketNotifier::Read, this) : nullptr)
{
    if (notifier_)
        connect(notifier_, &QSocketNotifier::activated, this, &StopSignalWatcher::signalArrived);
}

void StopSignalWatcher::signalArrived()
{
    char bytes[16];
    while (read(wakeRead, bytes, sizeof bytes) > 0) {
    }
    announceStopSignal();
    QCoreApplication::quit();
}
