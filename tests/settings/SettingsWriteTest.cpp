// Storing one key in a real ini file on disk: the key's line alone changes
// where there is one, and QSettings' own writer is used where there is none.
#include "SettingsWrite.h"
#include "SettingsCodec.h"

#include <QFile>
#include <QMap>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cctype>

#include <sys/stat.h>

namespace {

QString writeFile(const QTemporaryDir& dir, const QByteArray& bytes)
{
    const QString path = dir.path() + QStringLiteral("/tambrix.ini");
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return path;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Every key of the file as QSettings reads it, under a name of its own so
// that no cache of an earlier read answers.
QMap<QString, QVariant> keysOf(const QByteArray& bytes)
{
    const QTemporaryDir dir;
    const QString path = writeFile(dir, bytes);
    const auto settings = openSettingsFile(path);
    QMap<QString, QVariant> keys;
    for (const QString& key : settings->allKeys())
        keys.insert(key, settings->value(key));
    return keys;
}

struct WriteCase
{
    const char* what;
    QByteArray before;
    QString name;     // the new [Preset] preset
    QByteArray after; // the file written, byte for byte; null: QSettings wrote it anew
};

class PresetLine : public testing::TestWithParam<WriteCase>
{ };

TEST_P(PresetLine, ChangesThePresetLineAloneWhereThereIsOne)
{
    const WriteCase& c = GetParam();
    const QTemporaryDir dir;
    const QString path = writeFile(dir, c.before);
    ASSERT_EQ(storeSetting(path, QStringLiteral("Preset/preset"), c.name), QString());
    const QByteArray written = readFile(path);
    if (!c.after.isNull())
        EXPECT_EQ(written, c.after);
    else
        EXPECT_FALSE(written.contains(';')) << "no comment survives QSettings' writer: " << written.constData();
    QMap<QString, QVariant> expected = keysOf(c.before);
    expected.insert(QStringLiteral("Preset/preset"), c.name);
    EXPECT_EQ(keysOf(written), expected) << written.constData();
}

INSTANTIATE_TEST_SUITE_P(
    SettingsWrite, PresetLine,
    testing::Values(
        WriteCase{"comments, blank lines and order stay",
                  "; my home\n\n[Server]\nport=1\n\n[Preset]\n; the current one\npreset=drums\n\n[System]\nx=1\n",
                  "gm-drums",
                  "; my home\n\n[Server]\nport=1\n\n[Preset]\n; the current one\npreset=gm-drums\n\n[System]\nx=1\n"},
        WriteCase{"CRLF line ends", "; mine\r\n[Preset]\r\npreset=a\r\n\r\n[Server]\r\nport=1\r\n", "b",
                  "; mine\r\n[Preset]\r\npreset=b\r\n\r\n[Server]\r\nport=1\r\n"},
        WriteCase{"blanks around the sign and a comment after the value",
                  "[Preset]\n  preset = drums ; the one that plays\n", "new kit",
                  "[Preset]\n  preset = new kit ; the one that plays\n"},
        WriteCase{"no line end at the end of the file", "[Preset]\npreset=a", "b", "[Preset]\npreset=b"},
        WriteCase{"a value that needs quotes and escapes", "; c\n[Preset]\npreset=a\n",
                  QStringLiteral("a;b, \"c\" \\ caf\u00e9"),
                  "; c\n[Preset]\npreset=\"a;b, \\\"c\\\" \\\\ caf\\xe9\"\n"},
        WriteCase{"a UTF-8 file stays UTF-8", "; caf\xc3\xa9\n[Preset]\npreset=a\n", QStringLiteral("\u00e9t\u00e9"),
                  "; caf\xc3\xa9\n[Preset]\npreset=\xc3\xa9t\xc3\xa9\n"},
        WriteCase{"an empty name", "; c\n[Preset]\npreset=a\n", QString(), "; c\n[Preset]\npreset=\n"},
        WriteCase{"a preset key in another group is left alone", "; c\n[Other]\npreset=x\n[Preset]\npreset=a\n", "b",
                  "; c\n[Other]\npreset=x\n[Preset]\npreset=b\n"},
        WriteCase{"a commented-out preset line is left alone", "[Preset]\n;preset=old\npreset=a\n", "b",
                  "[Preset]\n;preset=old\npreset=b\n"},
        // No line to change: QSettings writes the file anew.
        WriteCase{"no [Preset] group", "; c\n[Server]\nport=1\n", "b", QByteArray()},
        WriteCase{"a preset key in another group only", "; c\n[Server]\npreset=x\n", "b", QByteArray()},
        WriteCase{"only a commented-out preset line", "[Preset]\n; preset=old\n[Server]\nport=1\n", "b", QByteArray()},
        WriteCase{"the preset line twice", "; c\n[Preset]\npreset=a\n[Preset]\npreset=b\n", "c", QByteArray()}),
    [](const testing::TestParamInfo<WriteCase>& info) {
        std::string name;
        for (const char* c = info.param.what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

ino_t inodeOf(const QString& path)
{
    struct stat status;
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

// A repeated request for the preset that is stored leaves the file alone
// (no copy renamed over it); one that reads the same but would be written
// otherwise is written, so the file always ends as the writer writes it.
TEST(SettingsWrite, TheValueStoredAlreadyIsNotWrittenAgainUnlessItsLineWouldChange)
{
    struct Case
    {
        QByteArray before;
        QByteArray after;
        bool replaced;
    };
    const Case cases[] = {
        {"; mine\n[Preset]\npreset=drums\n", "; mine\n[Preset]\npreset=drums\n", false},
        {"; mine\n[Preset]\npreset=\"drums\"\n", "; mine\n[Preset]\npreset=drums\n", true},
        {"; mine\n[Preset]\npreset=drums\n[Preset]\npreset=drums\n", QByteArray(), true},
    };
    for (const Case& c : cases) {
        const QTemporaryDir dir;
        const QString path = writeFile(dir, c.before);
        const ino_t before = inodeOf(path);
        ASSERT_EQ(storeSetting(path, QStringLiteral("Preset/preset"), QStringLiteral("drums")), QString());
        const QByteArray written = readFile(path);
        EXPECT_EQ(inodeOf(path) != before, c.replaced) << c.before.constData();
        if (!c.after.isNull()) {
            EXPECT_EQ(written, c.after);
        }
        EXPECT_EQ(keysOf(written).value(QStringLiteral("Preset/preset")), QStringLiteral("drums"));
    }
}

} // namespace
