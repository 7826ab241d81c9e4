/*
 * Escapes text one UTF-16 unit at a time, so surrogate pairs pass through unchanged; a line feed
 * becomes the four characters \x0a.
 */
#include "LogEscape.h"

QString escapeForLog(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const ushort code = c.unicode();
        if (code < 0x20 || code == 0x7F)
            escaped += QStringLiteral("\\x%1").arg(code, 2, 16, QLatin1Char('0'));
        else if (c == QLatin1Char('\\'))
            escaped += QLatin1String("\\\\");
        else
            escaped += c;
    }
    return escaped;
}
