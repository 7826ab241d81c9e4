#include "SettingsHome.h"

#include <gtest/gtest.h>

#include <QVariant>

namespace {

// How a key reaches the code that uses it: QSettings::value with the key's
// default, then one QVariant conversion.
enum class Kind { Bool, Int, UInt, Float, Text };

struct Conversion
{
    const char* line; // the line under [Group]; empty: the key is missing
    Kind kind;
    QVariant fallback;
    QVariant expected;
};

QVariant readAs(Kind kind, const QVariant& value)
{
    switch (kind) {
    case Kind::Bool:
        return value.toBool();
    case Kind::Int:
        return value.toInt();
    case Kind::UInt:
        return value.toUInt();
    case Kind::Float:
        return value.toFloat();
    case Kind::Text:
        return value.toString();
    }
    return {};
}

class SettingsConversion : public testing::TestWithParam<Conversion>
{ };

TEST_P(SettingsConversion, ReadsAsUsersWriteIt)
{
    const Conversion& c = GetParam();
    SettingsHome home(QStringLiteral("[Group]\n") + QString::fromUtf8(c.line) + QStringLiteral("\n"), QString());

    SettingsGroup group(*mainSettings, QStringLiteral("Group"));
    const QVariant read = readAs(c.kind, mainSettings->value(QStringLiteral("key"), c.fallback));
    EXPECT_EQ(read, c.expected) << "line: " << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    IniText, SettingsConversion,
    testing::Values(
        // Booleans: only empty text, 0 and false (any case) are false.
        Conversion{"key=yes", Kind::Bool, false, true}, Conversion{"key=no", Kind::Bool, false, true},
        Conversion{"key=FALSE", Kind::Bool, true, false}, Conversion{"key=0", Kind::Bool, true, false},
        Conversion{"key=true", Kind::Bool, false, true},
        // A present but empty key is the conversion of empty text, not the default.
        Conversion{"key=", Kind::Bool, true, false}, Conversion{"", Kind::Bool, true, true},
        Conversion{"key=", Kind::Int, 3455, 0}, Conversion{"", Kind::Int, 3455, 3455},
        Conversion{"key=", Kind::Text, QStringLiteral("off"), QString()},
        Conversion{"", Kind::Text, QStringLiteral("off"), QStringLiteral("off")},
        Conversion{"key=", Kind::Float, 1.0, 0.0f},
        // Numbers that do not convert read as 0.
        Conversion{"key=abc", Kind::Int, 3455, 0}, Conversion{"key=12abc", Kind::Int, 0, 0},
        Conversion{"key=69991", Kind::Int, 3455, 69991}, Conversion{"key=-3", Kind::Int, 0, -3},
        Conversion{"key=-16", Kind::UInt, 16u, 0u}, Conversion{"key=1024", Kind::UInt, 16u, 1024u},
        Conversion{"key=abc", Kind::Float, 1.0, 0.0f}, Conversion{"key=0.75", Kind::Float, 1.0, 0.75f},
        Conversion{"key=-0.5", Kind::Float, 0.0, -0.5f}, Conversion{"", Kind::Float, 1.0, 1.0f},
        // Text is kept as written, letter case included; surrounding blanks go.
        Conversion{"key=On", Kind::Text, QStringLiteral("off"), QStringLiteral("On")},
        Conversion{"key=  on  ", Kind::Text, QStringLiteral("off"), QStringLiteral("on")},
        // Unquoted commas make a list, which reads as empty text; quoted values
        // arrive whole.
        Conversion{"key=1x1,2x2", Kind::Text, QString(), QString()},
        Conversion{"key=0x90,60,127", Kind::Text, QString(), QString()},
        Conversion{"key=\"1x1,2x2\"", Kind::Text, QString(), QStringLiteral("1x1,2x2")},
        Conversion{"key=\"0x90,60,127|0x80,60,0\"", Kind::Text, QString(), QStringLiteral("0x90,60,127|0x80,60,0")},
        Conversion{"key=0x90|0x80", Kind::Text, QString(), QStringLiteral("0x90|0x80")}));

} // namespace
