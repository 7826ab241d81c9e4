#pragma once

#include <QString>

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

// Logs "Tambrix has been terminated..." and ends the process with status 1,
// without tearing anything down.
[[noreturn]] void terminateServer();
