#pragma once

#include <QString>

// Writes "[hh:mm:ss] " (local time), the text and, when lineEnd is true, a
// line feed to standard output as UTF-8.
void logMessage(const QString& text, bool lineEnd = true);

// Writes the text alone, to continue a line that logMessage left open.
void logRaw(const QString& text);

// Logs "Tambrix has been terminated..." and ends the process with status 1,
// without tearing anything down.
[[noreturn]] void terminateServer();
