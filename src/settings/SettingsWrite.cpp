#include "SettingsWrite.h"

#include "SettingsCodec.h"
#include "SettingsFileCheck.h"
#include "SettingsFileLock.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QPair>
#include <QSettings>
#include <QTemporaryFile>
#include <QVector>

#include <cstdio>
#include <functional>

namespace {

using KeyValues = QMap<QString, QVariant>;

bool readAll(const QString& path, KeyValues& values)
{
    QSettings settings(path, QSettings::IniFormat);
    chooseSettingsCodec(settings, path);
    if (settings.status() != QSettings::NoError)
        return false;
    for (const QString& key : settings.allKeys())
        values.insert(key, settings.value(key));
    return true;
}

// Unlike QFile::rename, replaces the target, in one step.
bool renameOver(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

QString couldNotWrite(const QString& path)
{
    return "'" + path + "' could not be written (no space left, a read-only disk, or no permission)";
}

// QSettings does not notice every failed write: when the disk fills up (or a
// size limit is hit) part way through, the short write goes unseen and the
// cut-off file is renamed over the good one. So the change is made on a copy
// beside the file, the copy is read back and compared key by key with what
// it must hold, and only a copy that passes is renamed over the file (which
// is atomic, so a kill leaves either the old file or the new one). change
// turns the copy (which holds the file's bytes) into the new file.
QString storeCheckedChange(const QString& path, const QString& key, const QVariant& value,
                           const std::function<bool(const QString& copy, const QByteArray& bytes)>& change)
{
    const QString problem = settingsFileProblem(path);
    if (!problem.isEmpty())
        return "'" + path + "' cannot be read: " + problem;
    if (QFileInfo(path).size() == 0)
        return "'" + path + "' is empty";

    const SettingsFileLock lock(path);
    if (!lock.locked() && lock.error() == QLockFile::LockFailedError)
        return "'" + path + "' is locked by another program";
    if (!lock.locked())
        return "'" + path + "' cannot be locked for writing: its folder cannot be written";

    KeyValues expected;
    QFile original(path);
    if (!readAll(path, expected) || !original.open(QIODevice::ReadOnly))
        return "'" + path + "' cannot be read";
    const QByteArray bytes = original.readAll();
    original.close();
    expected.insert(key, value);

    // Named like QSettings' own temporary files, so that one left by a kill
    // is cleared with theirs (see SettingsFileLock).
    QTemporaryFile copy(path + ".XXXXXX");
    if (!copy.open() || copy.write(bytes) != bytes.size() || !copy.flush())
        return couldNotWrite(path);
    copy.setPermissions(original.permissions());
    copy.close();
    if (!change(copy.fileName(), bytes))
        return couldNotWrite(path);
    // QSettings keeps what it wrote in a cache of its own, keyed by the path,
    // and would answer a read of the same path from there, cut-off file or
    // not. Under a name it has never seen it reads the disk.
    QTemporaryFile check(path + ".XXXXXX");
    if (!check.open())
        return couldNotWrite(path);
    check.close();
    if (!renameOver(copy.fileName(), check.fileName()))
        return couldNotWrite(path);
    KeyValues written;
    if (!readAll(check.fileName(), written) || written != expected)
        return couldNotWrite(path);
    if (!renameOver(check.fileName(), path))
        return couldNotWrite(path);
    return QString();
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

QByteArray withKeyLine(const QByteArray& bytes, const QByteArray& group, const QByteArray& key, const QByteArray& value)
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

bool isPlainIniWord(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('-') && c != QLatin1Char('_') &&
            c != QLatin1Char('.'))
            return false;
    return true;
}

} // namespace

QString storeSetting(const QString& path, const QString& key, const QVariant& value)
{
    return storeCheckedChange(path, key, value, [&key, &value](const QString& copy, const QByteArray&) {
        // Written in the encoding it is read in, so a UTF-8 file stays one.
        QSettings settings(copy, QSettings::IniFormat);
        chooseSettingsCodec(settings, copy);
        settings.setValue(key, value);
        settings.sync();
        return settings.status() == QSettings::NoError;
    });
}

QString storeSettingLine(const QString& path, const QString& group, const QString& key, const QString& value)
{
    if (!isPlainIniWord(group) || !isPlainIniWord(key) || !isPlainIniWord(value))
        return "'" + group + "/" + key + "=" + value + "' cannot be written as a plain line";
    return storeCheckedChange(
        path, group + QLatin1Char('/') + key, value, [&](const QString& copy, const QByteArray& bytes) {
            QFile file(copy);
            const QByteArray changed = withKeyLine(bytes, group.toLatin1(), key.toLatin1(), value.toLatin1());
            return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(changed) == changed.size() &&
                   file.flush();
        });
}
