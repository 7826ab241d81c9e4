#include "ConsoleLog.h"

#include <QByteArray>
#include <QDateTime>

#include <cstdio>
#include <cstdlib>

namespace {

// The server is usually stopped by ending its process, and its output is often
// a pipe or a file (a service manager, tee, a test). A fully buffered stdout
// would then lose the last lines of a run, so every completed line is flushed.
// On a console this changes nothing, since the line is shown at once anyway.
void writeUtf8(const QString& text, bool lineEnd)
{
    const QByteArray bytes = text.toUtf8();
    // Passed as a C string: a U+0000 in the text ends it there.
    std::printf(lineEnd ? "%s\n" : "%s", bytes.constData());
    if (lineEnd || bytes.endsWith('\n'))
        std::fflush(stdout);
}

} // namespace

void logMessage(const QString& text, bool lineEnd)
{
    const QString stamp = QDateTime::currentDateTime().toString("[hh:mm:ss] ");
    writeUtf8(stamp + text, lineEnd);
}

void logRaw(const QString& text)
{
    writeUtf8(text, false);
}

void terminateServer()
{
    logMessage("Tambrix has been terminated...", true);
    std::fflush(stdout);
    std::_Exit(1);
}
