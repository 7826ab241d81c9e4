#include "ButtonGrid.h"
#include "SettingsHome.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

QString presetWith(bool landscape)
{
    return QStringLiteral("[Global]\nlandscape=") + (landscape ? QStringLiteral("true") : QStringLiteral("false")) +
           QStringLiteral("\n");
}

struct GridCase
{
    int columns;
    bool landscape;
    int button;
    const char* suffix;
};

class GridTable : public testing::TestWithParam<GridCase>
{ };

TEST_P(GridTable, ButtonAndSuffixNameEachOther)
{
    const GridCase& c = GetParam();
    SettingsHome home(QString(), presetWith(c.landscape));
    EXPECT_EQ(buttonGroupName(c.button, c.columns), QLatin1String(c.suffix));
    EXPECT_EQ(buttonFromGroupName(QLatin1String(c.suffix), c.columns), c.button);
    EXPECT_TRUE(presetSettings->group().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    DefaultGrid, GridTable,
    testing::Values(GridCase{5, false, 1, "1x1"}, GridCase{5, false, 5, "5x1"}, GridCase{5, false, 6, "1x2"},
                    GridCase{5, false, 7, "2x2"}, GridCase{5, false, 12, "2x3"}, GridCase{5, false, 35, "5x7"},
                    GridCase{5, true, 1, "1x1"}, GridCase{5, true, 5, "1x5"}, GridCase{5, true, 6, "2x1"},
                    GridCase{5, true, 7, "2x2"}, GridCase{5, true, 12, "3x2"}, GridCase{5, true, 35, "7x5"},
                    // Outside the grid: button 0 (a controller can send it) and
                    // one past the last button.
                    GridCase{5, false, 0, "0x1"}, GridCase{5, true, 0, "1x0"}, GridCase{5, false, 36, "1x8"},
                    GridCase{5, true, 36, "8x1"},
                    // A single column puts every button in a row of its own.
                    GridCase{1, false, 3, "1x3"}, GridCase{1, true, 3, "3x1"}, GridCase{1, false, 0, "1x0"}));

TEST(GridRoundTrip, EveryButtonOfSeveralGridsComesBack)
{
    for (const bool landscape : {false, true}) {
        SettingsHome home(QString(), presetWith(landscape));
        for (const auto& [rows, columns] : {std::pair{7, 5}, std::pair{1, 1}, std::pair{4, 3}, std::pair{2, 8}}) {
            for (int button = 1; button <= rows * columns; ++button)
                EXPECT_EQ(buttonFromGroupName(buttonGroupName(button, columns), columns), button)
                    << rows << "x" << columns << " landscape=" << landscape << " button " << button;
        }
    }
}

struct SuffixCase
{
    const char* suffix;
    bool landscape;
    int button;
};

class SuffixTable : public testing::TestWithParam<SuffixCase>
{ };

TEST_P(SuffixTable, NamesTheButton)
{
    const SuffixCase& c = GetParam();
    SettingsHome home(QString(), presetWith(c.landscape));
    EXPECT_EQ(buttonFromGroupName(QLatin1String(c.suffix), 5), c.button) << c.suffix;
}

INSTANTIATE_TEST_SUITE_P(UnusualSuffixes, SuffixTable,
                         testing::Values(SuffixCase{"01x02", false, 6}, SuffixCase{"01x02", true, 2},
                                         SuffixCase{"1x2x9", false, 6}, SuffixCase{"1x2x9", true, 2},
                                         // A part that is not a number counts as 0.
                                         SuffixCase{"1xa", false, -4}, SuffixCase{"ax2", true, -3},
                                         SuffixCase{"x", false, -5}, SuffixCase{"+1x2", false, 6},
                                         // Without a lower-case "x" there is no second number: no button.
                                         SuffixCase{"1X2", false, 0}, SuffixCase{"12", true, 0},
                                         SuffixCase{"", false, 0},
                                         // A number that does not fit an int counts as 0; a product
                                         // that does not fit names no button rather than wrapping
                                         // round to a real one.
                                         SuffixCase{"1x99999999999", false, -4}, SuffixCase{"1x2147483647", false, 0}));

TEST(GridWithoutColumns, NamesNoButtonAndNeverDivides)
{
    SettingsHome home(QString(), presetWith(false));
    for (const int columns : {0, -1, -5}) {
        for (const int button : {0, 1, 6, 35, 65535})
            EXPECT_EQ(buttonGroupName(button, columns), QLatin1String("0x0")) << columns << " " << button;
        for (const char* suffix : {"1x1", "0x0", "5x7", ""})
            EXPECT_EQ(buttonFromGroupName(QLatin1String(suffix), columns), 0) << columns << " " << suffix;
    }
}

TEST(GridOrientation, IsReadAtEveryCall)
{
    SettingsHome home(QString(), presetWith(false));
    EXPECT_EQ(buttonGroupName(12, 5), QLatin1String("2x3"));
    presetSettings->setValue(QStringLiteral("Global/landscape"), true);
    EXPECT_EQ(buttonGroupName(12, 5), QLatin1String("3x2"));
    EXPECT_EQ(buttonFromGroupName(QStringLiteral("3x2"), 5), 12);
}

TEST(GridExtremes, LargeButtonNumbersDoNotOverflow)
{
    SettingsHome home(QString(), presetWith(false));
    EXPECT_EQ(buttonGroupName(65535, 5), QLatin1String("5x13107"));
    EXPECT_EQ(buttonGroupName(std::numeric_limits<int>::min(), 1), QLatin1String("1x-2147483648"));
    EXPECT_EQ(buttonGroupName(-1, 5), QLatin1String("-1x1"));
}

// The pads a walk over the preset's groups finds: only groups a button of the
// grid reads under its own name, in the buttons' order, whatever order or
// spelling the file has.
struct GroupsCase
{
    const char* preset; // preset.ini as written
    qint64 buttons;     // rows x columns
    int columns;
    std::vector<int> found;
};

class GroupsTable : public testing::TestWithParam<GroupsCase>
{ };

TEST_P(GroupsTable, FindsTheButtonsThatReadAGroup)
{
    const GroupsCase& c = GetParam();
    SettingsHome home(QString(), QString::fromUtf8(c.preset));
    EXPECT_EQ(buttonsWithGroups(c.buttons, c.columns), c.found);
    EXPECT_TRUE(presetSettings->group().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    ButtonGrid, GroupsTable,
    testing::Values(
        // Out of order in the file, one outside the grid, one written so that
        // no pad reads it, groups that are no pad at all.
        GroupsCase{"[button3x2]\nx=1\n[button1x1]\nx=1\n[button9x9]\nx=1\n[button01x02]\nx=1\n"
                   "[Global]\ncolumns=5\n[button]\nx=1\n[buttonx]\nx=1\n[button0x1]\nx=1\n",
                   35,
                   5,
                   {1, 8}},
        // Row first with landscape on: 2x3 is row 2, column 3.
        GroupsCase{"[Global]\nlandscape=true\n[button2x3]\nx=1\n[button3x2]\nx=1\n", 12, 4, {7, 10}},
        // The last pad a controller can reach, and a key under [General] that
        // names a group as well as a section does.
        GroupsCase{"[button255x257]\nx=1\n[General]\nbutton1x2\\action=play\n", 65535, 255, {256, 65535}},
        GroupsCase{"[button1x1]\nx=1\n", 0, 5, {}}, GroupsCase{"[button1x1]\nx=1\n", 35, 0, {}}));

} // namespace
