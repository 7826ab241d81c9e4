#include "SettingsWrite.h"

#include "IniLineEdit.h"
#include "SettingsCodec.h"
#include "SettingsFileCheck.h"
#include "SettingsFileLock.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QTemporaryFile>

#include <cstdio>
#include <optional>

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

// The bytes in a new file beside the one at path, closed. Named like
// QSettings' own temporary files, so that one left by a kill is cleared with
// theirs (see SettingsFileLock).
bool copyBeside(const QString& path, const QByteArray& bytes, QTemporaryFile& copy)
{
    copy.setFileTemplate(path + ".XXXXXX");
    if (!copy.open() || copy.write(bytes) != bytes.size() || !copy.flush())
        return false;
    copy.close();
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

// Puts bytes in the place of the file at path, checked: written to a copy
// beside it, read back under a name QSettings has never seen (it answers a
// path it wrote from a cache of its own, cut-off file or not) and compared
// key by key with what the file must hold; only a copy that passes is
// renamed over the file, which is atomic, so a kill leaves either the old
// file or the new one. write makes the copy's content: it is given the
// copy's name, holding the bytes. mismatch tells a copy that was written but
// read back wrong from one that could not be written at all.
template<typename Write>
QString replaceChecked(const QString& path, const QFile::Permissions permissions, const QByteArray& bytes,
                       const KeyValues& expected, bool& mismatch, Write write)
{
    mismatch = false;
    QTemporaryFile copy;
    if (!copyBeside(path, bytes, copy))
        return couldNotWrite(path);
    copy.setPermissions(permissions);
    if (!write(copy.fileName()))
        return couldNotWrite(path);
    QTemporaryFile check(path + ".XXXXXX");
    if (!check.open())
        return couldNotWrite(path);
    check.close();
    if (!renameOver(copy.fileName(), check.fileName()))
        return couldNotWrite(path);
    KeyValues written;
    if (!readAll(check.fileName(), written) || written != expected) {
        mismatch = true;
        return couldNotWrite(path);
    }
    if (!renameOver(check.fileName(), path))
        return couldNotWrite(path);
    return QString();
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

// The file with only the key's line changed, or nothing when it has no one
// line for the key (see withIniValueReplaced).
std::optional<QByteArray> withLineChanged(const QString& path, const QByteArray& bytes, const QString& key,
                                          const QVariant& value)
{
    const int slash = key.indexOf(QLatin1Char('/'));
    if (slash <= 0 || key.indexOf(QLatin1Char('/'), slash + 1) >= 0)
        return std::nullopt;
    // A plain word is written as it is, in any encoding: QSettings' writer,
    // which needs a file of its own to be asked, is asked only for the rest.
    const bool plain = value.type() == QVariant::String && isPlainIniWord(value.toString());
    const std::optional<QByteArray> encoded =
        plain ? value.toString().toLatin1() : iniEncodedValue(value, settingsFileIsUtf8(path));
    if (!encoded)
        return std::nullopt;
    return withIniValueReplaced(bytes, key.left(slash), key.mid(slash + 1), *encoded);
}

} // namespace

namespace {

// The checks and the lock every write takes, then the write itself: the
// changed bytes of the file when lineChange gives them, otherwise (or when
// they would not read back as they must) QSettings' own writer, unless the
// caller wants nothing but the line changed.
enum class WholeFile { MayBeRewritten, StaysAsWritten };

template<typename LineChange>
QString storeChecked(const QString& path, const QString& key, const QVariant& value, WholeFile wholeFile,
                     LineChange lineChange)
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

    QFile original(path);
    if (!original.open(QIODevice::ReadOnly))
        return "'" + path + "' cannot be read";
    const QByteArray bytes = original.readAll();
    original.close();
    // What the file holds, read from a copy: read through the file's own
    // path, QSettings would take the bytes in for every object on that path,
    // the run's settings among them, and as it tells a changed file by its
    // size and time alone, our write of the same size within the same tick
    // of the file system's clock would then look to them as read already (a
    // preset switch restarted into the preset it left).
    QTemporaryFile readCopy;
    if (!copyBeside(path, bytes, readCopy))
        return couldNotWrite(path);
    KeyValues expected;
    if (!readAll(readCopy.fileName(), expected))
        return "'" + path + "' cannot be read";
    const bool holdsValue = expected.contains(key) && expected.value(key) == value;
    expected.insert(key, value);

    const std::optional<QByteArray> changed = lineChange(bytes);
    // The file says so already, byte for byte as it would be written: it
    // is left alone (a controller that asks for the preset it plays again
    // and again costs no write each time).
    if (holdsValue && changed && *changed == bytes)
        return QString();
    bool mismatch = false;
    if (changed) {
        QString lineProblem = replaceChecked(path, original.permissions(), *changed, expected, mismatch,
                                             [](const QString&) { return true; });
        if (!mismatch || wholeFile == WholeFile::StaysAsWritten)
            return lineProblem;
    } else if (wholeFile == WholeFile::StaysAsWritten) {
        return couldNotWrite(path);
    }
    return replaceChecked(path, original.permissions(), bytes, expected, mismatch, [&](const QString& copy) {
        // Written in the encoding it is read in, so a UTF-8 file stays one.
        QSettings settings(copy, QSettings::IniFormat);
        chooseSettingsCodec(settings, copy);
        settings.setValue(key, value);
        settings.sync();
        return settings.status() == QSettings::NoError;
    });
}

} // namespace

// QSettings does not notice every failed write: when the disk fills up (or a
// size limit is hit) part way through, the short write goes unseen and the
// cut-off file is renamed over the good one. So every write is checked (see
// replaceChecked).
//
// A file that holds the key's line once, in its group, has that line alone
// changed: the user's comments, blank lines, order and line ends stay as
// written. QSettings' own writer, which writes the whole file anew from its
// keys (comments lost, keys sorted), is used only when there is no such line
// to change (the key or its group is not in the file yet, the key is there
// more than once, its line goes on onto the next) or when the changed file
// would not read back as it must.
QString storeSetting(const QString& path, const QString& key, const QVariant& value)
{
    return storeChecked(path, key, value, WholeFile::MayBeRewritten,
                        [&](const QByteArray& bytes) { return withLineChanged(path, bytes, key, value); });
}

QString storeSettingLine(const QString& path, const QString& group, const QString& key, const QString& value)
{
    if (!isPlainIniWord(group) || !isPlainIniWord(key) || !isPlainIniWord(value))
        return "'" + group + "/" + key + "=" + value + "' cannot be written as a plain line";
    return storeChecked(
        path, group + QLatin1Char('/') + key, value, WholeFile::StaysAsWritten, [&](const QByteArray& bytes) {
            return std::optional<QByteArray>(withIniKeyLine(bytes, group.toLatin1(), key.toLatin1(), value.toLatin1()));
        });
}
