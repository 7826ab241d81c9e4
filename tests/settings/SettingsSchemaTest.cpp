// The settings schema against the three things that must agree with it: the
// sources (no key is read past it), the guide's key tables, and the read
// helpers' conversions on a real ini file.

#include "SettingRead.h"
#include "Settings.h"
#include "TestHome.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

// An unreadable file gives the same empty string as an empty one, so a caller that depends on the
// content has to test for it, as the guide test does.
QString readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// A read on a settings object that names its key itself, past the schema:
// mainSettings->value("x"), preset.value(kKey, ...), settings.contains(...).
// Reads with a loop's `key` go over every key a file holds (a copy, a check
// of each key written) and name none.
TEST(SettingsSchema, EveryKeyTheSourcesReadGoesThroughTheSchema)
{
    // Matches one of the listed object names, "->" or ".", then value or contains with its opening
    // bracket. "preset.value(kKey, 1)" is found, "settings.value(key)" is not; the \b after key
    // keeps a longer name such as keyName from slipping through. An object under a name not listed
    // here goes unseen, so a new one has to be added.
    const QRegularExpression rawRead(
        QStringLiteral(R"(\b(mainSettings|presetSettings|settings|preset|main)\s*(->|\.)\s*(value|contains)\s*\()"
                       R"(\s*(?!key\b)([^)]*))"));
    const QString root = QStringLiteral(TAMBRIX_SOURCE_DIR);
    QStringList found;
    int files = 0;
    for (const QString& folder : {QStringLiteral("/src"), QStringLiteral("/tools")}) {
        QDirIterator it(root + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The helpers themselves have to call QSettings directly, so their source is left out
            // of the search.
            if (path.endsWith(QLatin1String("/src/settings/SettingRead.cpp")))
                continue;
            ++files;
            // Lines are searched one by one so that a finding can give its line number. A call
            // whose arguments start on the next line is still found, since the pattern needs
            // nothing after the bracket.
            const QStringList lines = readFile(path).split(QLatin1Char('\n'));
            for (int i = 0; i < lines.size(); ++i)
                if (rawRead.match(lines[i]).hasMatch())
                    found << path.mid(root.size() + 1) + QLatin1Char(':') + QString::number(i + 1) +
                                 QStringLiteral(": ") + lines[i].trimmed();
        }
    }
    // With a wrong root the loops would find no files and the list would stay empty, so the test
    // would pass without having looked at anything.
    ASSERT_GT(files, 100) << "the sources were not found under " << root.toStdString();
    EXPECT_TRUE(found.isEmpty()) << "read these through a row of SettingsSchema.h, with the helpers of SettingRead.h:\n"
                                 << found.join(QLatin1Char('\n')).toStdString();
}

// The guide's key tables: rows of "| Group | Key | Default |" tables, or of
// "| Key | Default |" tables under the headings of [Global] and a pad group.
struct GuideRow
{
    // An empty defaultValue stands for a key without a default, as an empty default in the schema
    // does.
    QString group, key, defaultValue;
};

// "`[Global]`'s, else `natural`" gives "natural", the last of its two code spans. A cell with no
// text in backticks comes back with "?" in front, so that it differs from the schema's default and
// shows up in the failure message.
QString cellDefault(const QString& cell)
{
    // "empty", "empty (off)", "—": no default; otherwise the last value in
    // backticks ("`[Global]`'s, else `natural`", "pad 1: `36`, ...").
    if (cell.startsWith(QLatin1String("empty")) || cell.startsWith(QStringLiteral("\u2014")))
        return QString();
    const QRegularExpression code(QStringLiteral("`([^`]*)`"));
    QString last;
    for (auto it = code.globalMatch(cell); it.hasNext();)
        last = it.next().captured(1);
    return last.isEmpty() ? QStringLiteral("?") + cell : last;
}

// "`data2` ... `data32`" is the numbered row data, "data2..32".
QString cellKey(const QString& cell)
{
    // The \1 requires the same name at both ends, so "`data2` ... `gain32`" would not count as a
    // range. The result has to be spelled just as the schema test builds its numbered keys, or the
    // two would never meet in the maps.
    static const QRegularExpression numbered(QStringLiteral(R"(^`([a-z]+)(\d+)` \.\.\. `\1(\d+)`$)"));
    const auto match = numbered.match(cell);
    if (match.hasMatch())
        return match.captured(1) + match.captured(2) + QStringLiteral("..") + match.captured(3);
    QString key = cell;
    return key.remove(QLatin1Char('`'));
}

// Goes through the guide line by line, remembering the latest heading and whether a table is open.
// The first line of a table sets the key and default columns, and the rows below it are read by
// those positions until a line without a leading bar closes the table.
std::vector<GuideRow> guideRows(const QString& text)
{
    std::vector<GuideRow> rows;
    QString heading;
    int keyColumn = -1, defaultColumn = -1;
    QString tableGroup; // for tables without a group column
    bool inTable = false;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('#')))
            heading = line;
        if (!line.startsWith(QLatin1Char('|'))) {
            inTable = false;
            continue;
        }
        QStringList cells = line.split(QLatin1Char('|'));
        // Splitting "| a | b |" at the bars gives four parts, the first and last of them empty;
        // this keeps the two in the middle.
        cells = cells.mid(1, cells.size() - 2);
        for (QString& c : cells)
            c = c.trimmed();
        if (!inTable) {
            inTable = true;
            keyColumn = cells.indexOf(QStringLiteral("Key"));
            defaultColumn = cells.indexOf(QStringLiteral("Default"));
            tableGroup.clear();
            // A table lacking either column is not a key table. Setting keyColumn to -1 makes the
            // test further down skip all its rows.
            if (keyColumn < 0 || defaultColumn < 0)
                keyColumn = -1;
            else if (cells.first() != QLatin1String("Group"))
                tableGroup = heading.contains(QLatin1String("[Global]"))      ? QStringLiteral("Global")
                             : heading.contains(QLatin1String("a pad group")) ? QStringLiteral("button")
                                                                              : QStringLiteral("?") + heading;
            continue;
        }
        // Also passes over the dashes under the header and rows too short to have a default cell.
        if (keyColumn < 0 || cells.first().startsWith(QLatin1String("---")) || cells.size() <= defaultColumn)
            continue;
        rows.push_back({tableGroup.isEmpty() ? cells.first() : tableGroup, cellKey(cells[keyColumn]),
                        cellDefault(cells[defaultColumn])});
    }
    return rows;
}

TEST(SettingsSchema, TheGuidesKeyTablesListEveryRowWithItsDefault)
{
    const QString guide = readFile(QStringLiteral(TAMBRIX_SOURCE_DIR "/docs/configuration.md"));
    ASSERT_FALSE(guide.isEmpty());
    std::map<QString, QString> documented; // "Group key" -> default
    for (const GuideRow& row : guideRows(guide)) {
        const QString name = row.group + QLatin1Char(' ') + row.key;
        // The map would keep just the later of two equal names, so a repeated row has to be caught
        // before it is stored.
        EXPECT_EQ(documented.count(name), 0u) << "the guide lists " << name.toStdString() << " twice";
        documented[name] = row.defaultValue;
    }
    std::map<QString, QString> schema;
    for (const SettingKey& row : settingSchema) {
        if (row.key[0] == '\0')
            continue; // [Keyword] takes any name; the guide tells it in prose
        QString key = QString::fromLatin1(row.key);
        // A firstNumber of 0 marks a key without numbers. Key "data" with the numbers 2 to 32
        // becomes "data2..32", the form cellKey gives.
        if (row.firstNumber != 0)
            key += QString::number(row.firstNumber) + QStringLiteral("..") + QString::number(row.lastNumber);
        schema[QLatin1String(row.group) + QLatin1Char(' ') + key] = QString::fromLatin1(row.defaultValue);
    }
    // This loop finds schema keys the guide lacks or gives another default; the one after it finds
    // guide rows that the schema does not have. Neither would notice the other's case.
    for (const auto& [name, value] : schema) {
        const auto entry = documented.find(name);
        if (entry == documented.end())
            ADD_FAILURE() << name.toStdString() << " is missing from the guide's key tables";
        else
            EXPECT_EQ(entry->second.toStdString(), value.toStdString())
                << "the default of " << name.toStdString() << " in the guide";
    }
    for (const auto& [name, value] : documented)
        EXPECT_EQ(schema.count(name), 1u) << "the guide lists " << name.toStdString() << ", which is no key read";
}

// The helpers on a real file: a missing key takes the row's default, a
// present one (empty, a list, no number) its own conversion, as
// QSettings::value and QVariant always gave.
TEST(SettingsSchema, ReadsConvertAsQSettingsDoes)
{
    // The two files leave many keys out on purpose, so that defaults and conversions are both
    // exercised.
    TestHome home;
    home.write("tambrix.ini", "[Server]\nport=70000\npresetsync=\n[System]\nbufferlength=abc\nnumbuffers=1,2\n");
    home.write("preset.ini", "[button1x1]\nvolume=0.5\npanning=left\ndata2=b.wav\ngain2=0.25\nvelocity=\n");
    QSettings main(home.path() + "tambrix.ini", QSettings::IniFormat);
    QSettings preset(home.path() + "preset.ini", QSettings::IniFormat);
    {
        // The braces destroy each SettingsGroup before the next one is made on the same QSettings,
        // so the groups do not nest.
        SettingsGroup group(main, "Server");
        // 70000 is read whole; its low 16 bits are 70000 - 65536 = 4464.
        EXPECT_EQ(readInt(main, Setting::serverPort) & 0xFFFF, 4464);
        EXPECT_FALSE(readBool(main, Setting::serverPresetsync)); // empty is no, not the default
        EXPECT_EQ(readText(main, Setting::serverAddress), QString());
        // The key is missing and its row has no default, which gives an invalid QVariant and not a
        // zero.
        EXPECT_FALSE(settingValue(main, Setting::serverOscport).isValid());
    }
    {
        SettingsGroup group(main, "System");
        EXPECT_EQ(readUInt(main, Setting::systemBufferlength), 0u);
        EXPECT_EQ(readInt(main, Setting::systemNumbuffers), 0); // a list is no number
        EXPECT_EQ(readText(main, Setting::systemOutput), QStringLiteral("auto"));
        EXPECT_EQ(readText(main, Setting::systemRecorddir), QStringLiteral("recordings"));
        EXPECT_TRUE(readBool(main, Setting::systemAutoreload));
    }
    {
        SettingsGroup group(preset, "Global");
        // preset.ini has no [Global] group at all, so all three reads here give the defaults of
        // their rows.
        EXPECT_EQ(readInt(preset, Setting::globalColumns), 5);
        EXPECT_EQ(readInt(preset, Setting::globalRows), 7);
        EXPECT_FALSE(readBool(preset, Setting::globalUsemidi));
    }
    SettingsGroup group(preset, "button1x1");
    EXPECT_FLOAT_EQ(readFloat(preset, Setting::padVolume), 0.5f);
    // The text "left" is no number, so it converts to 0. The gain below is missing from the file
    // and takes its default of 1 instead.
    EXPECT_FLOAT_EQ(readFloat(preset, Setting::padPanning), 0.0f);
    EXPECT_FLOAT_EQ(readFloat(preset, Setting::padGain), 1.0f);
    EXPECT_EQ(readText(preset, Setting::padNote), QStringLiteral("C-5"));
    EXPECT_EQ(readText(preset, Setting::padVelocity), QString());
    // The last argument is the layer number that completes the key, so 2 reads data2.
    EXPECT_EQ(settingOrDefault(preset, Setting::padLayerData, 2).toString(), QStringLiteral("b.wav"));
    EXPECT_FLOAT_EQ(settingOrDefault(preset, Setting::padLayerGain, 2).toFloat(), 0.25f);
    // Only velocity is in the file, present but empty. Layer 2 looks for velocity2, finds none and
    // takes the default, so the empty value of the first layer does not carry over.
    EXPECT_EQ(settingOrDefault(preset, Setting::padLayerVelocity, 2).toString(), QStringLiteral("1-127"));
    EXPECT_FALSE(settingPresent(preset, Setting::padMidinote));
}

// Looks up rows by file, group and key as text. The file counts as much as the names: columns in
// [Global] is a key of the preset and unknown in the main file, and usemidi leads to a different
// row in each.
TEST(SettingsSchema, KeysAsWrittenFindTheirRow)
{
    struct Case
    {
        SettingFile file;
        const char* group;
        const char* key;
        // Compared by address, so the result must be the very row in the schema, not one that
        // looks like it; nullptr means the key is unknown. Numbered keys run from 2 to 32: gain32
        // finds its row, while velocity1 and data33 fall outside.
        const SettingKey* row;
    };
    const Case cases[] = {
        {SettingFile::Main, "Server", "port", &settingKey(Setting::serverPort)},
        {SettingFile::Main, "System", "port", nullptr},
        {SettingFile::Main, "System", "volume", &settingKey(Setting::systemVolume)},
        {SettingFile::Preset, "button2x3", "volume", &settingKey(Setting::padVolume)},
        {SettingFile::Preset, "Global", "usemidi", &settingKey(Setting::globalUsemidi)},
        {SettingFile::Main, "System", "usemidi", &settingKey(Setting::systemUsemidi)},
        {SettingFile::Preset, "button1x1", "data", &settingKey(Setting::padData)},
        {SettingFile::Preset, "button1x1", "data2", &settingKey(Setting::padLayerData)},
        {SettingFile::Preset, "button1x1", "gain32", &settingKey(Setting::padLayerGain)},
        {SettingFile::Preset, "button1x1", "velocity1", nullptr}, // layer 1 is velocity
        {SettingFile::Preset, "button1x1", "data33", nullptr},
        {SettingFile::Preset, "button1x1", "data07", nullptr}, // never read so
        {SettingFile::Preset, "button1x1", "data+7", nullptr},
        {SettingFile::Preset, "button1x1", "Volume", nullptr},
        {SettingFile::Preset, "Keyword", "kit", &settingKey(Setting::keyword)},
        {SettingFile::Preset, "Global", "columns", &settingKey(Setting::globalColumns)},
        {SettingFile::Main, "Global", "columns", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findSetting(c.file, QString::fromLatin1(c.group), QString::fromLatin1(c.key)), c.row)
            << c.group << " " << c.key;
}

} // namespace
