#pragma once

#include <QObject>

class QSocketNotifier;

// SIGINT and SIGTERM ask the server to stop. The handler only notes the
// signal and writes one byte into a pipe (all it may safely do there); the
// event loop of the current run reads the pipe and quits, the run is torn
// down as after any other end of the loop, and the process then ends by the
// same signal, so whoever started it sees how it ended. A second stop signal
// while that is under way ends the process at once.
//
// Installed once per process, before anything else can install handlers of
// its own (SDL would, and would swallow Ctrl+C). SIGPIPE is ignored from then
// on: a reader of the log that goes away must not end the server.
void installStopSignals();

// The stop signal received so far, or 0.
int stopSignalReceived();

// The name of a stop signal, as a log line shows it ("SIGINT").
const char* stopSignalName(int signal);

// Logs, once, that the server is stopping on the signal received.
void announceStopSignal();

// Ends the process by the signal: restores the default action and raises it.
[[noreturn]] void endByStopSignal(int signal);

// Quits the current run's event loop when a stop signal arrives, and says so
// in the log. One per run, created before the event loop runs; a signal that
// came in earlier (during the start-up) quits the loop as soon as it starts.
class StopSignalWatcher : public QObject
{
    Q_OBJECT

public:
    StopSignalWatcher();

private:
    void signalArrived();

    QSocketNotifier* notifier_;
};
