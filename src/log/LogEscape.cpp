#include "LogEscape.h"

QString escapeForLog(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const ushort code = c.unicode();
        // C1 controls (0x80-0x9F) count too: a terminal takes U+009B as CSI,
        // so an unescaped one would let a sender recolour or move the console.
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
            escaped += QStringLiteral("\\x%1").arg(code, 2, 16, QLatin1Char('0'));
        else if (c == QLatin1Char('\\'))
            escaped += QLatin1String("\\\\");
        else
            escaped += c;
    }
    return escaped;
}
