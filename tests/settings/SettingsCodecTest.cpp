#include "SettingsCodec.h"
#include "SettingsWrite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString writeFile(const QTemporaryDir& dir, const QByteArray& bytes)
{
    const QString path = dir.path() + QStringLiteral("/preset.ini");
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

struct CodecCase
{
    const char* what;
    QByteArray bytes;
    QString data; // [button1x1] data as read
};

class SettingsCodec : public testing::TestWithParam<CodecCase>
{ };

TEST_P(SettingsCodec, ReadsTheFileInItsEncoding)
{
    const QTemporaryDir dir;
    const QString path = writeFile(dir, GetParam().bytes);
    const auto settings = openSettingsFile(path);
    EXPECT_EQ(settings->value(QStringLiteral("button1x1/data")).toString(), GetParam().data);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsCodec,
    testing::Values(CodecCase{"utf8", "[button1x1]\ndata=!kick\xc3\xa9-\xe2\x99\xaa.wav\n",
                              QStringLiteral("!kick\u00e9-\u266a.wav")},
                    // 0xE9 alone is no UTF-8: the file is Latin-1, as it always was.
                    CodecCase{"latin1", "[button1x1]\ndata=!kick\xe9.wav\n", QStringLiteral("!kick\u00e9.wav")},
                    // One stray Latin-1 byte among UTF-8 makes the whole file Latin-1.
                    CodecCase{"mixed", "; \xc3\xa9\n[button1x1]\ndata=caf\xe9.wav\n", QStringLiteral("caf\u00e9.wav")},
                    // What Qt writes: ASCII with escapes, read the same as before.
                    CodecCase{"escapes", "[button1x1]\ndata=kick\\xe9.wav\n", QStringLiteral("kick\u00e9.wav")},
                    // A sequence that the end of the file cuts off is no UTF-8.
                    CodecCase{"cut off", "[button1x1]\ndata=a.wav\n;\xe2\x99", QStringLiteral("a.wav")}),
    [](const testing::TestParamInfo<CodecCase>& info) {
        QString name = QString::fromLatin1(info.param.what);
        return name.replace(QLatin1Char(' '), QLatin1Char('_')).toStdString();
    });

// A preset change rewrites tambrix.ini: a UTF-8 file stays UTF-8 with its
// other values intact, an ASCII file stays ASCII.
TEST(SettingsCodecWrite, AStoredValueKeepsTheFileInItsEncoding)
{
    {
        const QTemporaryDir dir;
        const QString path = writeFile(dir, "[Preset]\npreset=old\n[Keyword]\nkit=!k\xc3\xa9t\n");
        ASSERT_EQ(storeSetting(path, QStringLiteral("Preset/preset"), QStringLiteral("caf\u00e9")), QString());
        const QByteArray bytes = readFile(path);
        EXPECT_TRUE(bytes.contains("k\xc3\xa9t")) << bytes.constData();
        EXPECT_TRUE(bytes.contains("caf\xc3\xa9")) << bytes.constData();
        EXPECT_EQ(openSettingsFile(path)->value(QStringLiteral("Keyword/kit")).toString(), QStringLiteral("!k\u00e9t"));
    }
    {
        const QTemporaryDir dir;
        const QString path = writeFile(dir, "[Preset]\npreset=old\n");
        ASSERT_EQ(storeSetting(path, QStringLiteral("Preset/preset"), QStringLiteral("caf\u00e9")), QString());
        const QByteArray bytes = readFile(path);
        EXPECT_TRUE(std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return (c & 0x80) == 0; }))
            << bytes.constData();
        EXPECT_EQ(openSettingsFile(path)->value(QStringLiteral("Preset/preset")).toString(),
                  QStringLiteral("caf\u00e9"));
    }
}

} // namespace
