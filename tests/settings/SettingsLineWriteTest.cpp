/*
 * Stores midinote=50 in the group button2x1 through storeSettingLine, on small files written for
 * each case, and compares the whole file before and after. An empty return value means the line
 * was stored, any other text is the problem. The first test goes through the places where the line
 * can land and also reads the value back through QSettings; the second goes through refusals,
 * after which the file must hold its old bytes.
 */
#include "SettingsWrite.h"

#include <QFile>
#include <QFileDevice>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The QFile is closed by its destructor on return, so the bytes are on file before the code under
// test opens the path.
QString writeFile(const QTemporaryDir& dir, const QByteArray& bytes)
{
    const QString path = dir.path() + QStringLiteral("/preset.ini");
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return path;
}

// Opened without QIODevice::Text, so a carriage return before a line feed comes back as it is
// stored and the Windows cases compare true bytes.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Byte for byte: the one line changes or comes in, nothing else of the file
// moves, comments, order, spacing and line ends included.
TEST(SettingsLineWrite, ChangesOnlyTheLineOfTheKey)
{
    struct Case
    {
        const char* what;
        QByteArray before;
        QByteArray after;
    };
    // Three outcomes are expected. Where the group has the key, its line becomes midinote=50;
    // where it has only the group, the line comes in after the group's last key; where it has
    // neither, a blank line, the header and the key go at the end. A file ending in "rows=2"
    // without a line feed gets one first, or the new text would run on from that line.
    const Case cases[] = {
        {"replaces the value",
         "; my kit\n[Global]\ncolumns=4\n\n[button2x1]\naction=play\nmidinote=40\ndata=!snare.wav\n",
         "; my kit\n[Global]\ncolumns=4\n\n[button2x1]\naction=play\nmidinote=50\ndata=!snare.wav\n"},
        {"replaces a spaced line whole", "[button2x1]\n  midinote = 40 \ndata=x\n",
         "[button2x1]\nmidinote=50\ndata=x\n"},
        {"adds after the group's last key, before its trailing comment",
         "[button1x1]\ndata=!kick.wav\n\n; the snare\n[button2x1]\naction=play\ndata=!snare.wav\n\n; "
         "toms\n[button3x1]\n",
         "[button1x1]\ndata=!kick.wav\n\n; the snare\n[button2x1]\naction=play\ndata=!snare.wav\nmidinote=50\n\n; "
         "toms\n[button3x1]\n"},
        {"adds to a group without keys", "[button2x1]\n[button3x1]\ndata=x\n",
         "[button2x1]\nmidinote=50\n[button3x1]\ndata=x\n"},
        {"adds the group at the end", "[Global]\nrows=2\n", "[Global]\nrows=2\n\n[button2x1]\nmidinote=50\n"},
        {"ends the last line first", "[Global]\nrows=2", "[Global]\nrows=2\n\n[button2x1]\nmidinote=50\n"},
        {"adds to the last group, unended", "[button2x1]\ndata=x", "[button2x1]\ndata=x\nmidinote=50\n"},
        {"keeps Windows line ends", "[Global]\r\nrows=2\r\n[button2x1]\r\ndata=x\r\n\r\n",
         "[Global]\r\nrows=2\r\n[button2x1]\r\ndata=x\r\nmidinote=50\r\n\r\n"},
        {"replaces under Windows line ends", "[button2x1]\r\nmidinote=40\r\n", "[button2x1]\r\nmidinote=50\r\n"},
        {"keeps a byte order mark", "\xEF\xBB\xBF[button2x1]\ndata=x\n",
         "\xEF\xBB\xBF[button2x1]\ndata=x\nmidinote=50\n"},
        {"keeps UTF-8 elsewhere", "[button1x1]\nlabel=Caf\xC3\xA9\n[button2x1]\nlabel=\xE2\x99\xAA\n",
         "[button1x1]\nlabel=Caf\xC3\xA9\n[button2x1]\nlabel=\xE2\x99\xAA\nmidinote=50\n"},
        {"leaves other groups' midinote and look-alike keys",
         "[button1x1]\nmidinote=40\n[button2x1]\nmidinotes=1\n;midinote=3\nmidinote2=4\n",
         "[button1x1]\nmidinote=40\n[button2x1]\nmidinotes=1\n;midinote=3\nmidinote2=4\nmidinote=50\n"},
        {"every line of a key written twice", "[button2x1]\nmidinote=40\ndata=x\nmidinote=41\n",
         "[button2x1]\nmidinote=50\ndata=x\nmidinote=50\n"},
        {"a group written twice keeps its key where it is",
         "[button2x1]\ndata=x\n[Global]\nrows=1\n[button2x1]\nmidinote=40\n",
         "[button2x1]\ndata=x\n[Global]\nrows=1\n[button2x1]\nmidinote=50\n"},
        {"a group written twice gets the key in its last part",
         "[button2x1]\ndata=x\n[Global]\nrows=1\n[button2x1]\nloop=on\n",
         "[button2x1]\ndata=x\n[Global]\nrows=1\n[button2x1]\nloop=on\nmidinote=50\n"},
        {"a group name that only starts the same", "[button2x10]\ndata=x\n",
         "[button2x10]\ndata=x\n\n[button2x1]\nmidinote=50\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each case gives every file a path QSettings has not read before in
        // this process, which its cache would otherwise confuse.
        const QTemporaryDir dir;
        const QString path = writeFile(dir, c.before);
        EXPECT_EQ(storeSettingLine(path, "button2x1", "midinote", "50"), QString());
        EXPECT_EQ(readFile(path), c.after);
        // Read under a name of its own: QSettings answers a path it has read
        // from its cache while size and time stamp look the same.
        const QString copy = dir.path() + "/read-back.ini";
        ASSERT_TRUE(QFile::copy(path, copy));
        QSettings settings(copy, QSettings::IniFormat);
        // Equal bytes do not show that the ini reader finds the value. For the key written twice
        // it is 50 whichever of the two lines counts, since both were changed.
        EXPECT_EQ(settings.value("button2x1/midinote").toString(), "50");
    }
}

TEST(SettingsLineWrite, RefusesWhatItCannotWriteAndLeavesTheFile)
{
    const QByteArray text = "[button2x1]\ndata=x\n";
    struct Case
    {
        const char* what;
        QByteArray file; // empty: no file at all
        const char* value;
        const char* problem;
    };
    // A comma outside quotes would make QSettings read the value as a list, and the line feed
    // would end the line and let "[Global]" open another group.
    const Case cases[] = {
        {"a value that needs quoting", text, "1,2", "cannot be written as a plain line"},
        {"a line feed in the value", text, "1\n[Global]", "cannot be written as a plain line"},
        {"an empty file", "", "50", "is empty"},
        // A continued line would take the next line into the value: what is
        // read back is not what was meant, so nothing is written.
        {"a line continued into the next", "[button2x1]\nmidinote=40\\\ndata=x\n", "50", "could not be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QTemporaryDir dir;
        // The case with no bytes still gets a file, of length zero, because opening for writing
        // creates it. That is why its problem is "is empty"; a path without a file is tried after
        // the loop.
        const QString path = writeFile(dir, c.file);
        const QString problem = storeSettingLine(path, "button2x1", "midinote", c.value);
        // Only a part of the message is compared, so its other wording can change without touching
        // this table.
        EXPECT_TRUE(problem.contains(c.problem)) << problem.toStdString();
        EXPECT_EQ(readFile(path), c.file);
    }

    // Nothing is written into this directory first, so the path names no file. The store must
    // report that and must not create one.
    const QTemporaryDir dir;
    EXPECT_TRUE(storeSettingLine(dir.path() + "/none.ini", "button2x1", "midinote", "50").contains("cannot be read"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/none.ini"));
}

} // namespace
