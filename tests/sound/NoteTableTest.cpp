/*
 * Compares the 128-entry note table with literal rows and with the semitone formula, then checks
 * the lookup by name against the table itself. The literal rows fix the spelling of the names, and
 * the formula covers the entries between those rows. The lookup hands its result back through its
 * first argument, so those tests fill the ratio beforehand and see whether it changed.
 */
#include "NoteTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Row
{
    int index;
    const char* name;
    float ratio;
};

TEST(NoteTable, TellingRowsHaveTheirNamesAndRatios)
{
    const Row rows[] = {
        {0, "G#-1", 0.0248031f}, {4, "C-0", 0.0312499f},  {16, "C-1", 0.0624999f}, {28, "C-2", 0.125f},
        {52, "C-4", 0.5f},       {61, "A-4", 0.840896f},  {64, "C-5", 1.0f},       {65, "C#5", 1.05946f},
        {71, "G-5", 1.49831f},   {73, "A-5", 1.68179f},   {76, "C-6", 2.0f},       {100, "C-8", 8.00001f},
        {112, "C-9", 16.0f},     {124, "C-10", 32.0001f}, {127, "D#10", 38.0547f},
    };
    for (const Row& row : rows) {
        const NoteEntry& entry = noteTable[row.index];
        EXPECT_EQ(entry.name, QString(row.name)) << "entry " << row.index;
        // The rows are given to six significant digits.
        EXPECT_NEAR(entry.ratio, row.ratio, row.ratio * 1e-5) << row.name;
    }
    // Exact, unlike the rows above: multiplying by this ratio must leave a sound's own rate as it
    // is.
    EXPECT_EQ(noteTable[64].ratio, 1.0f);
}

TEST(NoteTable, NamesRunFromTheLowestToTheHighestOctave)
{
    const std::pair<int, const char*> names[] = {
        {0, "G#-1"},  {1, "A--1"},  {2, "A#-1"},   {3, "B--1"},   {4, "C-0"},    {5, "C#0"},    {6, "D-0"},
        {7, "D#0"},   {11, "G-0"},  {15, "B-0"},   {23, "G-1"},   {25, "A-1"},   {120, "G#9"},  {121, "A-9"},
        {122, "A#9"}, {123, "B-9"}, {124, "C-10"}, {125, "C#10"}, {126, "D-10"}, {127, "D#10"},
    };
    for (const auto& [index, name] : names)
        EXPECT_EQ(noteTable[index].name, QString(name)) << "entry " << index;
}

TEST(NoteTable, RatiosFollowTheSemitoneRuleAndRiseStrictly)
{
    for (int i = 0; i < 128; ++i) {
        // Twelve entries double the ratio and entry 64 gives 1: entry 76 gives exp2(12 / 12) = 2,
        // entry 52 gives exp2(-1) = 0.5.
        const double exact = std::exp2((i - 64) / 12.0);
        // The error is taken relative to the value, because the ratios run from about 0.025 to
        // about 38.
        EXPECT_LE(std::abs(noteTable[i].ratio - exact) / exact, 6e-6) << "entry " << i;
        if (i > 0) {
            EXPECT_LT(noteTable[i - 1].ratio, noteTable[i].ratio) << "entry " << i;
        }
    }
}

TEST(NoteLookup, FindsEveryNameOfTheTableAtItsOwnEntry)
{
    for (int i = 0; i < 128; ++i) {
        // No ratio in the table is negative, so a lookup that found nothing would show.
        float ratio = -1.0f;
        noteLookup(ratio, noteTable[i].name);
        EXPECT_EQ(ratio, noteTable[i].ratio) << noteTable[i].name.toStdString();
    }
}

TEST(NoteLookup, NamedNotesGiveTheirRatios)
{
    const std::pair<const char*, float> cases[] = {
        {"C-5", 1.0f},
        {"C-6", 2.0f},
        {"C-4", 0.5f},
        {"A--1", noteTable[1].ratio},
        {"A-1", noteTable[25].ratio},
        {"G-1", noteTable[23].ratio},
        {"G#-1", noteTable[0].ratio},
        {"D#10", noteTable[127].ratio},
    };
    for (const auto& [name, expected] : cases) {
        float ratio = -1.0f;
        noteLookup(ratio, QString(name));
        EXPECT_EQ(ratio, expected) << name;
    }
    // The names differ by one hyphen but lie 24 entries apart, a factor of four in pitch.
    EXPECT_NE(noteTable[1].ratio, noteTable[25].ratio);
}

TEST(NoteLookup, LeavesTheRatioAloneForNamesNotInTheTable)
{
    const char* const names[] = {
        "c-5",  "C5",   "C-5 ", " C-5", "Db5",  "H-5",  "E#5",  "B#5", "C-11",  "C--1",
        "G--1", "G-10", "D#11", "E-10", "C-05", "C-+5", "C#-5", "",    "C-5\n",
    };
    for (const char* name : names) {
        // Not a ratio of the table (entry 59 comes nearest, at about 0.74915), so a wrong match
        // would change it.
        float ratio = 0.75f;
        noteLookup(ratio, QString(name));
        EXPECT_EQ(ratio, 0.75f) << '"' << name << '"';
    }
    float ratio = 0.75f;
    noteLookup(ratio, QString::fromUtf8("C\xe2\x80\x90"
                                        "5")); // a Unicode hyphen, not "-"
    EXPECT_EQ(ratio, 0.75f);
}

} // namespace
