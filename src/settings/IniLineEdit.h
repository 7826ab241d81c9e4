#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Changes the value of one key in the bytes of an ini file and nothing else:
// comments, blank lines, the order of the lines, their ends (CRLF or LF) and
// every other key stay byte for byte. The key's line keeps its indentation,
// its spelling up to the "=" and a comment after the value (" ; ...");
// encodedValue (as QSettings writes it, see iniEncodedValue) takes the place
// of the old value.
//
// Returns nothing when there is not exactly one line to change: no
// [group] section holding a "key=" line, more than one such line (in one
// section or in repeated ones), a line that continues onto the next (a
// backslash at its end), or line ends of old Mac files (a CR alone), whose
// sections cannot be told apart line by line. Keys are matched as written,
// case-sensitively; a line commented out with ";" is a comment, and one with
// "#" a key of another name, as QSettings reads them.
std::optional<QByteArray> withIniValueReplaced(const QByteArray& file, const QString& group, const QString& key,
                                               const QByteArray& encodedValue);

// The line "key=value" in [group], whether the file has it or not: every
// line of the key in the group is replaced (QSettings takes the last, and the
// others must not come back to life when that one goes), or one is added
// after the group's last key, or the group is added at the end. Every other
// byte of the file stays as it was; a new line takes the file's own line end.
// value must need no quoting.
QByteArray withIniKeyLine(const QByteArray& file, const QByteArray& group, const QByteArray& key,
                          const QByteArray& value);
