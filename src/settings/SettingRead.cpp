/*
 * Turns a schema row into the key, default and conversion of a QSettings read. The typed readers
 * go through settingOrDefault, which checks the open group in debug builds and then asks QSettings
 * with the row's default. findSetting goes the other way, from a group and key as written back to
 * their row.
 */
#include "SettingRead.h"

namespace {

QString nameOf(const SettingKey& row)
{
    return QString::fromLatin1(row.key);
}

QVariant defaultOf(const SettingKey& row)
{
    // Kept as text, so that a default goes through the same conversion from QString as a value
    // written in the file.
    return QVariant(QString::fromLatin1(row.defaultValue));
}

bool inGroup(const SettingKey& row, const QString& group)
{
    // Pad rows share one group name as a prefix; what follows it is not checked here.
    if (qstrcmp(row.group, kPadGroup) == 0)
        return group.startsWith(QLatin1String(kPadGroup));
    return group == QLatin1String(row.group);
}

// A row is read with its own group open: the same key in another group is
// another setting (volume of [System] or of a pad). Checked in debug builds,
// where a read in the wrong group stops the tests at once.
void expectGroup(const QSettings& settings, Setting id)
{
    Q_ASSERT_X(inGroup(settingKey(id), settings.group()), "SettingRead",
               qPrintable(QStringLiteral("[") + settings.group() + QStringLiteral("] is open to read ") +
                          QLatin1String(settingKey(id).group) + QLatin1Char('/') + settingName(id)));
    // Q_ASSERT_X expands to nothing in release builds, which would leave both parameters unused.
    Q_UNUSED(settings);
    Q_UNUSED(id);
}

} // namespace

QString settingName(Setting id)
{
    return nameOf(settingKey(id));
}

QString settingName(Setting id, int number)
{
    return nameOf(settingKey(id)) + QString::number(number);
}

QString settingPath(Setting id)
{
    return QLatin1String(settingKey(id).group) + QLatin1Char('/') + settingName(id);
}

QVariant settingValue(const QSettings& settings, Setting id)
{
    expectGroup(settings, id);
    return settings.value(settingName(id));
}

QVariant settingValue(const QSettings& settings, Setting id, int number)
{
    expectGroup(settings, id);
    return settings.value(settingName(id, number));
}

QVariant keywordValue(const QSettings& settings, const QString& name)
{
    expectGroup(settings, Setting::keyword);
    return settings.value(name, defaultOf(settingKey(Setting::keyword)));
}

QVariant settingOrDefault(const QSettings& settings, Setting id)
{
    expectGroup(settings, id);
    return settings.value(settingName(id), defaultOf(settingKey(id)));
}

QVariant settingOrDefault(const QSettings& settings, Setting id, int number)
{
    expectGroup(settings, id);
    // All numbers of a row share its one default.
    return settings.value(settingName(id, number), defaultOf(settingKey(id)));
}

QString readText(const QSettings& settings, Setting id)
{
    return settingOrDefault(settings, id).toString();
}

bool readBool(const QSettings& settings, Setting id)
{
    // QVariant takes empty text, "0" and "false" in any case as false and other text as true, so
    // "off" reads as true.
    return settingOrDefault(settings, id).toBool();
}

int readInt(const QSettings& settings, Setting id)
{
    // Text that is not a number gives 0, not the row's default, which stands in only for a missing
    // key.
    return settingOrDefault(settings, id).toInt();
}

unsigned int readUInt(const QSettings& settings, Setting id)
{
    return settingOrDefault(settings, id).toUInt();
}

float readFloat(const QSettings& settings, Setting id)
{
    return settingOrDefault(settings, id).toFloat();
}

bool settingPresent(const QSettings& settings, Setting id)
{
    expectGroup(settings, id);
    return settings.contains(settingName(id));
}

const SettingKey* findSetting(SettingFile file, const QString& group, const QString& key)
{
    for (const SettingKey& row : settingSchema) {
        if (row.file != file || !inGroup(row, group))
            continue;
        if (row.key[0] == '\0')
            return &row; // [Keyword]: any name
        // A firstNumber of 0 marks a row without numbers, so a numbered row cannot start at 0.
        if (row.firstNumber == 0) {
            if (key == nameOf(row))
                return &row;
            continue;
        }
        const QString base = nameOf(row);
        if (!key.startsWith(base))
            continue;
        bool ok = false;
        const int number = key.mid(base.size()).toInt(&ok);
        // Building the name again refuses spellings that toInt accepts: "data+7" parses as 7 but
        // differs from "data7".
        if (ok && number >= row.firstNumber && number <= row.lastNumber && key == base + QString::number(number))
            return &row;
    }
    return nullptr;
}

QStringList settingWords(Setting id)
{
    // A row without words gives an empty list, not a list of one empty word.
    return QString::fromLatin1(settingKey(id).words).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}
