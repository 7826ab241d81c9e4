/*
 * Collects the preset's text in memory while key() also records each group, name and value, so
 * that differenceFrom() can compare the saved file with what was meant; group() has to come before
 * the keys that belong to it.
 */
#include "PresetText.h"

#include "SettingsCodec.h"

#include <QRegularExpression>

namespace {

QString oneLine(QString text)
{
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return text;
}

} // namespace

QString PresetText::iniValue(const QString& value)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9!._+()' -]*$"));
    // Edge spaces force quotes even when the characters are plain, since QSettings would drop the
    // leading space of an unquoted " kick".
    if (value.isEmpty() || (plain.match(value).hasMatch() && value.trimmed() == value))
        return value;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : value) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

void PresetText::comment(const QString& text)
{
    text_ += QStringLiteral("; ") + oneLine(text) + QLatin1Char('\n');
}

void PresetText::group(const QString& name)
{
    if (!text_.isEmpty())
        text_ += QLatin1Char('\n');
    text_ += QLatin1Char('[') + name + QStringLiteral("]\n");
    group_ = name;
}

void PresetText::key(const QString& name, const QString& value)
{
    const QString line = oneLine(value);
    text_ += name + QLatin1Char('=') + iniValue(line) + QLatin1Char('\n');
    // Keeps the unescaped value, the form in which it should come back.
    written_.emplace_back(group_ + QLatin1Char('/') + name, line);
}

QString PresetText::differenceFrom(const QString& path) const
{
    const auto settings = openSettingsFile(path);
    for (const auto& [key, value] : written_) {
        const QVariant read = settings->value(key);
        // QSettings splits an unquoted value at commas into a list, so that type already counts as
        // a difference.
        if (read.type() == QVariant::StringList || read.toString() != value)
            return QLatin1Char('[') + key.section(QLatin1Char('/'), 0, 0) + QStringLiteral("] ") +
                   key.section(QLatin1Char('/'), 1);
    }
    return QString();
}
