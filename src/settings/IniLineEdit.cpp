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

// Where the line of key stands in the file's bytes, or where it goes.
struct LineEdit
{
    QVector<QPair<int, int>> keyLines; // start and end (before the line end) of each key=value line
    int insertAt = -1;                 // where a new line goes when there is none; -1: a new group at the end
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

QByteArray trimmed(const QByteArray& text)
{
    int from = 0, to = text.size();
    while (from < to && isSpace(text.at(from)))
        ++from;
    while (to > from && isSpace(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

LineEdit findKeyLines(const QByteArray& bytes, const QByteArray& group, const QByteArray& key)
{
    LineEdit edit;
    bool inGroup = false;
    int lastLineEnd = -1; // after the last line of the group that is not blank or a comment
    int at = 0;
    // A byte order mark belongs to no line.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        at = 3;
    while (at < bytes.size()) {
        int end = bytes.indexOf('\n', at);
        const int next = end < 0 ? bytes.size() : end + 1;
        if (end < 0)
            end = bytes.size();
        int contentEnd = end;
        if (contentEnd > at && bytes.at(contentEnd - 1) == '\r')
            --contentEnd;
        const QByteArray line = trimmed(bytes.mid(at, contentEnd - at));
        if (line.startsWith('[')) {
            const int close = line.indexOf(']');
            inGroup = close > 0 && trimmed(line.mid(1, close - 1)) == group;
            if (inGroup)
                lastLineEnd = next;
        } else if (inGroup && !line.isEmpty() && !line.startsWith(';') && !line.startsWith('#')) {
            const int equals = line.indexOf('=');
            if (equals > 0 && trimmed(line.left(equals)) == key)
                edit.keyLines.append({at, contentEnd});
            lastLineEnd = next;
        }
        if (inGroup)
            edit.insertAt = lastLineEnd;
        at = next;
    }
    return edit;
}

// The file's own line end, so that a new line does not mix two kinds.
QByteArray lineEndOf(const QByteArray& bytes)
{
    const int end = bytes.indexOf('\n');
    return end > 0 && bytes.at(end - 1) == '\r' ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
}

QByteArray withKeyLineImpl(const QByteArray& bytes, const QByteArray& group, const QByteArray& key,
                           const QByteArray& value)
{
    const LineEdit edit = findKeyLines(bytes, group, key);
    const QByteArray newline = lineEndOf(bytes);
    const QByteArray line = key + '=' + value;
    QByteArray result = bytes;
    if (!edit.keyLines.isEmpty()) {
        // Every line of the key: QSettings takes the last one, and the
        // others must not come back to life when that one is removed.
        for (int i = edit.keyLines.size() - 1; i >= 0; --i)
            result.replace(edit.keyLines[i].first, edit.keyLines[i].second - edit.keyLines[i].first, line);
        return result;
    }
    if (edit.insertAt >= 0) {
        // After the group's last key, so comments and blank lines that
        // stand before the next group stay there.
        QByteArray inserted = line + newline;
        if (edit.insertAt == result.size() && !result.isEmpty() && !result.endsWith('\n'))
            inserted.prepend(newline);
        result.insert(edit.insertAt, inserted);
        return result;
    }
    if (!result.isEmpty() && !result.endsWith('\n'))
        result += newline;
    result += newline + '[' + group + ']' + newline + line + newline;
    return result;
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

QByteArray withIniKeyLine(const QByteArray& file, const QByteArray& group, const QByteArray& key,
                          const QByteArray& value)
{
    return withKeyLineImpl(file, group, key, value);
}
