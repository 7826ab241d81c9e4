#pragma once

#include <QString>

// Makes text that came from the network safe to put into one log line:
// control characters (below 0x20, and 0x7F) are written as \xhh with two
// lower-case hex digits, and a backslash as \\, so a line feed in a preset
// name cannot start a forged log line and the escaped form reads back
// unambiguously. Every other character is kept.
QString escapeForLog(const QString& text);
