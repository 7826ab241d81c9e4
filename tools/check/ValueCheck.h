#pragma once

#include "SettingsSchema.h"

#include <QString>
#include <QStringList>
#include <QVariant>

// What is wrong with a value of a schema row, judged as the server reads it:
// a phrase that follows the value ("is not a number (it reads as 0; ...)"),
// empty when the server takes the value as meant.
QString valueProblem(const SettingKey& row, const QVariant& value);

// A value as written: QSettings hands a value with unquoted commas over as a
// list, which the server's conversions turn into empty text or 0.
QString writtenValue(const QVariant& value);

// Words as the messages show them: "a" and "a", "b".
QString quoted(const QString& text);
QString oneOf(const QStringList& values);
// " (did you mean "x"?)" for a name found near, empty otherwise.
QString didYouMean(const QString& nearest);
