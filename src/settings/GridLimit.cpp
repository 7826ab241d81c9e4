/*
 * Multiplies out a preset's grid and words the refusal when it has too many pads.
 */
#include "GridLimit.h"

qint64 gridButtonCount(int rows, int columns)
{
    if (rows < 1 || columns < 1)
        return 0;
    // Both factors are widened first: 65536 x 65536 is 4294967296, too large for a 32-bit int.
    return qint64(rows) * qint64(columns);
}

QString gridSizeProblem(int rows, int columns)
{
    const qint64 buttons = gridButtonCount(rows, columns);
    if (buttons <= kMaxGridButtons)
        return QString();
    return QStringLiteral("has a grid of ") + QString::number(columns) + QStringLiteral(" columns x ") +
           QString::number(rows) + QStringLiteral(" rows = ") + QString::number(buttons) +
           QStringLiteral(" pads, more than the ") + QString::number(kMaxGridButtons) +
           QStringLiteral(" a controller can address");
}
