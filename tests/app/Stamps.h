#pragma once

#include <QRegularExpression>
#include <QString>

// Console text with every "[hh:mm:ss] " time stamp replaced by "[T] ", so a
// test can compare it whole. Anything that only looks roughly like a stamp
// stays as it is and makes the comparison fail.
inline QString unstamped(const QString& text)
{
    static const QRegularExpression stamp("\\[\\d\\d:\\d\\d:\\d\\d\\] ");
    return QString(text).replace(stamp, "[T] ");
}
