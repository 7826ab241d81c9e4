/*
 * Writes one Finding as a line of text, leaving out the parts it lacks.
 */
#include "Finding.h"

QString findingLine(const Finding& finding)
{
    QString line = finding.file;
    if (!finding.group.isEmpty())
        line += QStringLiteral(" [") + finding.group + QLatin1Char(']');
    if (!finding.key.isEmpty())
        line += QLatin1Char(' ') + finding.key;
    line += QLatin1Char(':');
    // The flag decides, not the text, so an empty value still shows as "".
    if (finding.hasValue)
        line += QStringLiteral(" \"") + finding.value + QLatin1Char('"');
    return line + QLatin1Char(' ') + finding.problem;
}
