#pragma once

#include <QByteArray>
#include <QString>

// Files larger than this are no settings a person wrote: refused unread.
constexpr long long kMaxSettingsFileBytes = 64LL * 1024 * 1024;

// Looks at an ini file before QSettings is given it, and returns why it must
// not be, or empty text when it may. QSettings turns a value written as
// @Variant(...) into a QVariant by a reader that recurses once per level of
// nested lists and maps, so one such value nested a few hundred thousand
// levels deep overflows the stack as soon as any key of its group is read. No
// setting of the server is of such a type (they are text, numbers and
// booleans, and a text that starts with "@" is written as "@@"), so a file
// that holds one, in any spelling the ini format allows, is refused whole. So
// is anything that is not a regular file (a FIFO would block the read for
// ever) and a file over kMaxSettingsFileBytes. The file is read through a
// descriptor opened without blocking, and nothing but this check reads it.
QString settingsFileProblem(const QString& path);
// The same, and when there is no problem, the bytes it looked at in `bytes`:
// what is then read from them is what was checked, whatever is saved over
// the file meanwhile.
QString settingsFileProblem(const QString& path, QByteArray& bytes);
