/*
 * Checks that text bound for the log comes out with control characters and backslashes escaped, so
 * that it can neither start a line of its own nor send a terminal sequence. Each row is one call
 * of escapeForLog compared with the exact result.
 */
#include "LogEscape.h"

#include <gtest/gtest.h>

namespace {

struct EscapeCase
{
    const char* what;
    QString text;
    QString logged;
};

void PrintTo(const EscapeCase& c, std::ostream* out)
{
    *out << c.what;
}

class LogEscape : public testing::TestWithParam<EscapeCase>
{ };

TEST_P(LogEscape, WritesControlCharactersAndBackslashEscaped)
{
    EXPECT_EQ(escapeForLog(GetParam().text), GetParam().logged);
}

// An escape has exactly two hex digits, so in "a\\x0ab" the final b is text. Backslashes are
// doubled to keep a typed "\\x0a" distinct from an escaped line feed. The upper control range is
// 0x80 to 0x9F; 0xA0 and above stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogEscape,
    testing::Values(EscapeCase{"plain", "drums", "drums"}, EscapeCase{"empty", "", ""},
                    EscapeCase{"lineFeed", "a\nb", "a\\x0ab"},
                    EscapeCase{"forgedLine", "x\r\n[12:00:00] Restarting...", "x\\x0d\\x0a[12:00:00] Restarting..."},
                    EscapeCase{"nul", QString("a") + QChar(0), "a\\x00"},
                    EscapeCase{"unitSeparatorAndDelete", QString("\x1f\x7f"), "\\x1f\\x7f"},
                    EscapeCase{"escapeCharacter", "\x1b[31m", "\\x1b[31m"},
                    EscapeCase{"c1ControlSequenceIntroducer", QString(QChar(0x9B)) + "31m", "\\x9b31m"},
                    EscapeCase{"c1Edges", QString(QChar(0x80)) + QChar(0x9F), "\\x80\\x9f"},
                    EscapeCase{"nbspAfterC1Kept", QString(QChar(0xA0)), QString(QChar(0xA0))},
                    EscapeCase{"backslash", "a\\x0a", "a\\\\x0a"}, EscapeCase{"printableEdges", " ~", " ~"},
                    EscapeCase{"latin1Kept", QString::fromUtf8("caf\u00e9\u00ff"),
                               QString::fromUtf8("caf\u00e9\u00ff")}),
    [](const testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.what); });

} // namespace
