#pragma once

#include <QString>

#include <functional>
#include <string>

// Threads: the server logs from the event loop's thread alone, so that its
// lines keep the order of what it did. A thread of its own (an audio output,
// a MIDI input, the pad page's HTTP server) hands what it has to say to the
// event loop instead of logging. The log is nonetheless safe from any thread
// (a test or a tool may log from a worker): a line written whole by
// logMessage(text, true) goes out whole, never mixed with another thread's.
// A line built in pieces (lineEnd false, then logRaw) is whole only while no
// other thread logs meanwhile.

// Writes "[hh:mm:ss] " (local time), the text and, when lineEnd is true, a
// line feed to standard output as UTF-8. Completed lines go out in order on
// a writer thread and never block the caller: when standard output does not
// keep up, lines are dropped (and the number dropped is said once it does).
void logMessage(const QString& text, bool lineEnd = true);

// Writes the text alone, to continue a line that logMessage left open.
void logRaw(const QString& text);

// Hands out the open part of a line and waits a short while for the writer to
// deliver everything. Runs by itself when the process exits normally.
void flushLog();

// Something that wants every completed log line as well (the pad page's log
// pane): it gets the line with its stamp and without the line feed, on the
// thread that logged it, right after the line went to the writer. It must not
// block and must not log itself (a line it logs is not handed back to it).
using LogListener = std::function<void(const QString& line)>;

// Adds a listener and returns its id, for removeLogListener. Both are safe
// from any thread; a listener removed is not called once removal returns
// unless a line on another thread is being handed out at that moment.
int addLogListener(LogListener listener);
void removeLogListener(int id);

// Where the log goes instead of standard output while one is set: a test
// reads what the server logs through it. It gets each completed piece as the
// writer would (UTF-8, stamps and line feeds included), on the thread that
// logged it, and at flushLog the open part of a line too. Listeners still get
// their lines. Setting an empty sink sends the log to standard output again.
// Safe from any thread; a sink replaced is not called once setLogSink returns
// unless a line on another thread is being handed to it at that moment.
using LogSink = std::function<void(const std::string& bytes)>;
void setLogSink(LogSink sink);

// Logs "Tambrix has been terminated..." and ends the process with status 1,
// without tearing anything down.
[[noreturn]] void terminateServer();
