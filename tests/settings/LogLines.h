#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <string>

// The lines of captured console output without their "[hh:mm:ss] " stamps. A
// line without a well-formed stamp is kept whole, so that a test comparing
// lines sees it.
inline QStringList logLines(const std::string& captured)
{
    static const QRegularExpression stamp(QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] "));
    QStringList lines = QString::fromStdString(captured).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines) {
        const QRegularExpressionMatch match = stamp.match(line);
        if (match.hasMatch())
            line.remove(0, match.capturedLength());
    }
    return lines;
}

// How many of the lines start with the text.
inline int countStartingWith(const QStringList& lines, const QString& start)
{
    int count = 0;
    for (const QString& line : lines)
        count += line.startsWith(start) ? 1 : 0;
    return count;
}

#include <ostream>

// Readable failure messages for text and lists of lines.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
