// Which pad groups a reload reads again: the preset file's text before and
// after a save, cut into sections and compared.
#include "PresetSections.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

const char* const kPreset = "[Global]\ncolumns=2\nrows=1\n"
                            "[button1x1]\naction=play\ndata=!a.wav\n"
                            "[button2x1]\naction=play\ndata=!b.wav\n";

struct DiffCase
{
    const char* name;
    const char* before;
    const char* after;
    bool everything;     // something besides the pad groups changed: every pad is read
    const char* changed; // otherwise the groups read again, space-separated
};

class SectionDiff : public testing::TestWithParam<DiffCase>
{ };

TEST_P(SectionDiff, NamesTheGroupsToReadAgain)
{
    const DiffCase& c = GetParam();
    const std::optional<PresetSections> before = cutIntoSections(c.before);
    const std::optional<PresetSections> after = cutIntoSections(c.after);
    ASSERT_TRUE(before && after);
    const std::optional<std::set<QString>> changed = changedButtonGroups(*before, *after);
    if (c.everything) {
        EXPECT_FALSE(changed);
        return;
    }
    ASSERT_TRUE(changed);
    std::set<QString> expected;
    for (const QString& group : QString::fromLatin1(c.changed).split(' ', Qt::SkipEmptyParts))
        expected.insert(group);
    EXPECT_EQ(*changed, expected);
}

QByteArray edited(const char* from, const char* to)
{
    return QByteArray(kPreset).replace(from, to);
}

const QByteArray noteAdded = edited("data=!b.wav\n", "data=!b.wav\nnote=D-5\n");
const QByteArray padAdded = QByteArray(kPreset) + "[button1x2]\naction=play\ndata=!c.wav\n";
const QByteArray padGone = edited("[button2x1]\naction=play\ndata=!b.wav\n", "");
const QByteArray keywordAdded = QByteArray(kPreset) + "[Keyword]\nkit=!x\n";
const QByteArray rowsChanged = edited("rows=1", "rows=2");
const QByteArray keyBeforeAnyGroup = "volume=1\n" + QByteArray(kPreset);
const QByteArray headerIndented = edited("[button2x1]", " [button2x1]");
// The same group written twice: QSettings reads both parts as one group.
const QByteArray groupSplit = QByteArray(kPreset) + "[button1x1]\nnote=E-5\n";
const QByteArray sameText = QByteArray(kPreset);
const QByteArray reordered = "[Global]\ncolumns=2\nrows=1\n[button2x1]\naction=play\ndata=!b.wav\n"
                             "[button1x1]\naction=play\ndata=!a.wav\nnote=D-5\n";

INSTANTIATE_TEST_SUITE_P(
    Saves, SectionDiff,
    testing::Values(DiffCase{"unchanged", kPreset, sameText.constData(), false, ""},
                    DiffCase{"reorderedAndOneChanged", kPreset, reordered.constData(), false, "button1x1"},
                    DiffCase{"aKeyOfOnePad", kPreset, noteAdded.constData(), false, "button2x1"},
                    DiffCase{"aPadAdded", kPreset, padAdded.constData(), false, "button1x2"},
                    DiffCase{"aPadRemoved", kPreset, padGone.constData(), false, "button2x1"},
                    DiffCase{"aSecondPartOfAGroup", kPreset, groupSplit.constData(), false, "button1x1"},
                    DiffCase{"aKeyword", kPreset, keywordAdded.constData(), true, ""},
                    DiffCase{"theGrid", kPreset, rowsChanged.constData(), true, ""},
                    DiffCase{"aKeyBeforeAnyGroup", kPreset, keyBeforeAnyGroup.constData(), true, ""},
                    // Not the plain form: left to QSettings to read, so every pad is read.
                    DiffCase{"aHeaderNotInThePlainForm", kPreset, headerIndented.constData(), true, ""}),
    [](const testing::TestParamInfo<DiffCase>& info) { return std::string(info.param.name); });

// A line that ends in a backslash may carry on into the next line, so what
// looks like a header after it may not be one: such a file is not cut.
TEST(PresetSections, AFileWithALineThatMayCarryOnIsNotCut)
{
    EXPECT_FALSE(cutIntoSections("[button1x1]\ndata=a\\\n[button2x1]\n"));
    EXPECT_TRUE(cutIntoSections("[button1x1]\ndata=a\\b\n[button2x1]\n"));
}

} // namespace
