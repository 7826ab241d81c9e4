// Writes through the console log as its arguments say, one step each:
//   line:TEXT   logMessage(TEXT)
//   open:TEXT   logMessage(TEXT, false)
//   raw:TEXT    logRaw(TEXT)
//   wait        block until a line arrives on stdin
// TEXT is UTF-8; "<NUL>" in it stands for the character U+0000.
#include "ConsoleLog.h"

#include <QString>

#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const char* step = argv[i];
        if (std::strcmp(step, "wait") == 0) {
            char buffer[16];
            if (!std::fgets(buffer, sizeof buffer, stdin))
                return 2;
            continue;
        }
        const char* colon = std::strchr(step, ':');
        if (!colon)
            return 3;
        const QString kind = QString::fromUtf8(step, int(colon - step));
        const QString text = QString::fromUtf8(colon + 1).replace("<NUL>", QString(QChar(0)));
        if (kind == "line")
            logMessage(text);
        else if (kind == "open")
            logMessage(text, false);
        else if (kind == "raw")
            logRaw(text);
        else
            return 3;
    }
    return 0;
}
