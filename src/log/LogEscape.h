#pragma once

#include <QString>

// Makes text that came from the network (or from a file) safe to put into one
// line of the log or of a terminal:
// control characters (below 0x20, 0x7F and the C1 range 0x80-0x9F) are
// written as \xhh with two lower-case hex digits, and a backslash as \\, so a
// line feed in a preset name cannot start a forged log line, a CSI cannot
// drive the terminal, and the escaped form reads back unambiguously. Every
// other character is kept.
QString escapeForLog(const QString& text);
