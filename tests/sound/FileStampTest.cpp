#include "FileStamp.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

// What tells a sample or a preset file that changed from the one loaded: real
// files, changed the ways an editor or a copy changes them.

namespace {

void write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Sets the file's modification time to the second and nanosecond given.
void setModified(const std::string& path, time_t seconds, long nanoseconds)
{
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class FileStampTest : public testing::Test
{
protected:
    std::string path(const char* name) const { return dir.path().toStdString() + "/" + name; }

    QTemporaryDir dir;
};

TEST_F(FileStampTest, NothingLoadableHasNoStamp)
{
    ASSERT_EQ(::mkdir(path("folder").c_str(), 0700), 0);
    for (const std::string& none : {std::string(), path("missing.wav"), path("folder"), std::string("/dev/null")})
        EXPECT_FALSE(fileStamp(none)) << none;
}

TEST_F(FileStampTest, OneFileHasOneStampByEveryName)
{
    write(path("kick.wav"), "RIFF....");
    ASSERT_EQ(::symlink(path("kick.wav").c_str(), path("link.wav").c_str()), 0);
    ASSERT_EQ(::link(path("kick.wav").c_str(), path("hard.wav").c_str()), 0);
    ASSERT_EQ(::mkdir(path("sub").c_str(), 0700), 0);

    const auto stamp = fileStamp(path("kick.wav"));
    ASSERT_TRUE(stamp);
    for (const char* name : {"kick.wav", "link.wav", "hard.wav", "sub/../kick.wav", "./kick.wav"})
        EXPECT_EQ(fileStamp(path(name)), stamp) << name;
}

// The saves a reload must not miss, though the file keeps its name and size.
TEST_F(FileStampTest, EverySaveGivesANewStamp)
{
    const std::string kick = path("kick.wav");
    write(kick, "RIFF1111");
    setModified(kick, 1700000000, 100000);
    const auto before = fileStamp(kick);
    ASSERT_TRUE(before);

    // In place, the same size, within the same millisecond.
    write(kick, "RIFF2222");
    setModified(kick, 1700000000, 100001);
    const auto inPlace = fileStamp(kick);
    ASSERT_TRUE(inPlace);
    EXPECT_NE(*inPlace, *before);

    // By rename, with the size and time of the file it replaces (a copy that
    // keeps the times, say).
    write(path("kick.tmp"), "RIFF3333");
    setModified(path("kick.tmp"), 1700000000, 100001);
    ASSERT_EQ(std::rename(path("kick.tmp").c_str(), kick.c_str()), 0);
    const auto renamed = fileStamp(kick);
    ASSERT_TRUE(renamed);
    EXPECT_NE(*renamed, *inPlace);
    EXPECT_EQ(renamed->size, inPlace->size);
    EXPECT_EQ(renamed->modifiedNs, inPlace->modifiedNs);
}

} // namespace
