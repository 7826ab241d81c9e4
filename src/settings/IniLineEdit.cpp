#include "IniLineEdit.h"

#include <QList>

namespace {

struct Line
{
    int start;   // offset of the line in the file
    int end;     // offset of its line end (or of the end of the file)
    int nextEnd; // offset after its line end
};

QList<Line> linesOf(const QByteArray& file)
{
    QList<Line> lines;
    int start = 0;
    while (start < file.size()) {
        int newline = file.indexOf('\n', start);
        const int next = newline < 0 ? file.size() : newline + 1;
        int end = newline < 0 ? file.size() : newline;
        if (end > start && file.at(end - 1) == '\r')
            --end;
        lines.append({start, end, next});
        start = next;
    }
    return lines;
}

// Where the value of a "key = value ; comment" line ends: at a ";" outside
// double quotes (QSettings takes the rest as a comment), else at the end.
int valueEnd(const QByteArray& text, int from)
{
    bool quoted = false;
    for (int i = from; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '\\') {
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            // The blanks before the comment stay with the comment.
            while (i > from && (text.at(i - 1) == ' ' || text.at(i - 1) == '\t'))
                --i;
            return i;
        }
    }
    return text.size();
}

} // namespace

std::optional<QByteArray> withIniValueReplaced(const QByteArray& file, const QString& group, const QString& key,
                                               const QByteArray& encodedValue)
{
    for (int i = 0; i < file.size(); ++i)
        if (file.at(i) == '\r' && (i + 1 == file.size() || file.at(i + 1) != '\n'))
            return std::nullopt;

    const QByteArray section = group.toUtf8();
    const QByteArray name = key.toUtf8();
    bool inGroup = false;
    int found = -1;
    const QList<Line> lines = linesOf(file);
    for (int n = 0; n < lines.size(); ++n) {
        const QByteArray text = file.mid(lines[n].start, lines[n].end - lines[n].start);
        const QByteArray trimmed = text.trimmed();
        if (trimmed.startsWith('[')) {
            const int close = trimmed.indexOf(']');
            inGroup = close > 0 && trimmed.mid(1, close - 1) == section;
            continue;
        }
        if (!inGroup || trimmed.isEmpty() || trimmed.startsWith(';'))
            continue;
        const int equals = text.indexOf('=');
        if (equals < 0 || text.left(equals).trimmed() != name)
            continue;
        if (found >= 0)
            return std::nullopt;
        found = n;
    }
    if (found < 0)
        return std::nullopt;

    const Line& line = lines[found];
    const QByteArray text = file.mid(line.start, line.end - line.start);
    if (text.endsWith('\\'))
        return std::nullopt;
    int valueStart = text.indexOf('=') + 1;
    while (valueStart < text.size() && (text.at(valueStart) == ' ' || text.at(valueStart) == '\t'))
        ++valueStart;
    const int end = valueEnd(text, valueStart);
    const QByteArray edited = text.left(valueStart) + encodedValue + text.mid(end);
    return file.left(line.start) + edited + file.mid(line.end);
}
