#include "PresetLoading.h"
#include "SettingsHome.h"

#include <gtest/gtest.h>

namespace {

struct KeywordCase
{
    const char* text;
    const char* expanded;
};

class KeywordExpansion : public testing::TestWithParam<KeywordCase>
{ };

TEST_P(KeywordExpansion, ReplacesKeywordsThatHaveAValue)
{
    SettingsHome home(QString(), QStringLiteral("[Keyword]\n"
                                                "kit=!acoustic\n"
                                                "Kit=electro\n"
                                                "empty=\n"
                                                "a=%b%\n"
                                                "b=B\n"
                                                "self=%self%\n"));
    QString text = QString::fromUtf8(GetParam().text);
    expandKeywords(text);
    EXPECT_EQ(text, QString::fromUtf8(GetParam().expanded)) << GetParam().text;
    EXPECT_TRUE(presetSettings->group().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, KeywordExpansion,
    testing::Values(KeywordCase{"%kit%/snare.wav", "!acoustic/snare.wav"},
                    KeywordCase{"%kit%/%kit%.wav", "!acoustic/!acoustic.wav"},
                    KeywordCase{"%Kit%/snare.wav", "electro/snare.wav"}, // names are case-sensitive
                    KeywordCase{"%nokit%/a.wav", "%nokit%/a.wav"}, KeywordCase{"%empty%/a.wav", "%empty%/a.wav"},
                    KeywordCase{"50%.wav", "50%.wav"}, KeywordCase{"a%%b.wav", "a%%b.wav"}, KeywordCase{"%kit", "%kit"},
                    KeywordCase{"", ""},
                    // A value put in is not scanned again...
                    KeywordCase{"%a%.wav", "%b%.wav"}, KeywordCase{"%self%", "%self%"},
                    // ...but a later keyword replaces every occurrence, also
                    // those an earlier value brought in.
                    KeywordCase{"%a%-%b%", "B-B"},
                    // The "%" that closes one name does not open the next.
                    KeywordCase{"%kit%b%", "!acousticb%"}));

// A value that names itself doubles the result at every later mention; forty
// mentions would ask for terabytes. The expansion gives up at the cap instead
// and leaves the text as it was, while a long value just below it still works.
TEST(KeywordExpansionLimit, StopsAtTheLongestPathInsteadOfGrowingWithoutBound)
{
    SettingsHome home(QString(), QStringLiteral("[Keyword]\n"
                                                "a=%a%%a%\n"
                                                "long=") +
                                     QString(kMaxExpandedLength - 4, QLatin1Char('L')) + QStringLiteral("\n"));
    QString doubling = QStringLiteral("%a%").repeated(40);
    const QString asWritten = doubling;
    EXPECT_FALSE(expandKeywords(doubling));
    EXPECT_EQ(doubling, asWritten);
    EXPECT_TRUE(presetSettings->group().isEmpty());

    QString fits = QStringLiteral("%long%.wav");
    EXPECT_TRUE(expandKeywords(fits));
    EXPECT_EQ(fits.size(), kMaxExpandedLength);

    QString oneOver = QStringLiteral("%long%.wavx");
    EXPECT_FALSE(expandKeywords(oneOver));
}

} // namespace
