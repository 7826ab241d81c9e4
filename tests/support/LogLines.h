#pragma once

// The console log's "[hh:mm:ss] " stamps, taken off or made comparable, for
// every test that reads what the server or the sound engine wrote.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// One "[hh:mm:ss] " stamp, wherever it stands.
inline const QRegularExpression& logStamp()
{
    static const QRegularExpression stamp(QStringLiteral("\\[\\d\\d:\\d\\d:\\d\\d\\] "));
    return stamp;
}

// How long the well-formed stamp at the start of the line is; 0 without one.
inline int stampLength(const QString& line)
{
    const QRegularExpressionMatch match =
        logStamp().match(line, 0, QRegularExpression::NormalMatch, QRegularExpression::AnchoredMatchOption);
    return match.hasMatch() ? match.capturedLength() : 0;
}

// The line without the stamp at its start; a line without a well-formed stamp
// is returned whole.
inline QString withoutStamp(const QString& line)
{
    return line.mid(stampLength(line));
}

// The lines of captured console output without their stamps. A line without a
// well-formed stamp is kept whole, so that a test comparing lines sees it.
inline QStringList logLines(const std::string& captured)
{
    QStringList lines = QString::fromStdString(captured).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines)
        line = withoutStamp(line);
    return lines;
}

// The same as bytes, as written: a line without a well-formed stamp is
// returned whole, prefixed with "NO STAMP: ", so that a comparison shows it.
inline std::vector<std::string> logLinesMarkingUnstamped(const std::string& captured)
{
    std::vector<std::string> result;
    std::istringstream text(captured);
    for (std::string line; std::getline(text, line);) {
        // A stamp is ASCII, so its bytes read as Latin-1 are its characters.
        const QString start =
            QString::fromLatin1(line.data(), static_cast<int>(std::min<std::size_t>(line.size(), 11)));
        const int length = stampLength(start);
        result.push_back(length > 0 ? line.substr(static_cast<std::size_t>(length)) : "NO STAMP: " + line);
    }
    return result;
}

// Console text with every stamp replaced by "[T] ", so a test can compare it
// whole. Anything that only looks roughly like a stamp stays as it is and makes
// the comparison fail.
inline QString unstamped(const QString& text)
{
    return QString(text).replace(logStamp(), QStringLiteral("[T] "));
}

// How many of the lines start with the text.
inline int countStartingWith(const QStringList& lines, const QString& start)
{
    int count = 0;
    for (const QString& line : lines)
        count += line.startsWith(start) ? 1 : 0;
    return count;
}

// Readable failure messages for text and lists of lines.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
