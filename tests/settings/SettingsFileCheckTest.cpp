/*
 * Hands ini files and other paths to settingsFileProblem and compares the text it returns, which
 * is empty for a file it accepts and otherwise gives the reason. The fixture gives each test a
 * temporary directory of its own, filled through write() or by hand. One test goes through texts
 * to accept, one through spellings of an @Variant value, and the last through paths that must be
 * turned away without hanging, which it therefore checks on a second thread.
 */
#include "SettingsFileCheck.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class SettingsFileCheck : public testing::Test
{
protected:
    // Truncating lets a loop use one name for all its texts in turn. The QFile closes, and so
    // flushes, on return, before the caller runs the check. An empty string comes back if the file
    // cannot be opened.
    QString write(const QString& name, const QByteArray& text)
    {
        const QString path = dir_.path() + QDir::separator() + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        file.write(text);
        return path;
    }
    QString path(const QString& name) const { return dir_.path() + QDir::separator() + name; }

    QTemporaryDir dir_;
};

// The value that overflowed the stack: lists nested 200,000 deep in the form
// QSettings writes a QVariantList in (\0\0\0\t is the list type, then the count).
QByteArray deeplyNestedList(int depth)
{
    QByteArray value = "@Variant(";
    // Each level adds 17 characters of escaped text: the list type, then a count of 1 whose single
    // element is the next level. At depth 200,000 that is about 3.4 million bytes, far below the
    // 64 MiB limit, so the size cannot be what gets it refused.
    for (int i = 0; i < depth; ++i)
        value += "\\0\\0\\0\\t\\0\\0\\0\\x1";
    // The innermost list has a count of 0, which ends the nesting.
    value += "\\0\\0\\0\\t\\0\\0\\0\\0)";
    return "[Global]\nrows=7\ndeep=" + value + "\n";
}

TEST_F(SettingsFileCheck, AcceptsWhatPeopleWriteAndQSettingsWritesForText)
{
    const QByteArray accepted[] = {
        "[Preset]\npreset=drums\n[Server]\nport=3455\n",
        "[Global]\nrows=7\ncolumns=5\n[button1x1]\naction=play\ndata=\"!a,b.wav\"\nmidiplay=\"0x90,60,127|0x80,60,"
        "0\"\n",
        "",
        "[Keyword]\nkit=%kit%%kit%\n",
        // A text that starts with "@" is written with the "@" doubled.
        "[Preset]\npreset=@@Variant(\\0\\0\\0\\t)\n",
        // The other @ forms are read without recursion.
        "[Global]\nblob=@ByteArray(abc)\nsize=@Size(1 2)\n",
        // The whole word, not a part of it.
        "[Keyword]\nk=@Variant\nl=Variant(x)\n",
    };
    for (const QByteArray& text : accepted) {
        const QString file = write(QStringLiteral("ok.ini"), text);
        EXPECT_TRUE(settingsFileProblem(file).isEmpty()) << text.constData() << settingsFileProblem(file).toStdString();
    }

    // And the file QSettings itself writes for text values.
    const QString written = path(QStringLiteral("written.ini"));
    {
        // QSettings writes its changes out at the latest when it is destroyed, so this block has
        // to end before the check reads the file.
        QSettings settings(written, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Preset/preset"), QStringLiteral("@Variant(\x01)"));
        settings.setValue(QStringLiteral("Preset/other"), QStringLiteral("a\\b\"c, d"));
    }
    EXPECT_TRUE(settingsFileProblem(written).isEmpty());
}

TEST_F(SettingsFileCheck, RefusesAVariantValueInEverySpellingTheIniReaderUndoes)
{
    const QByteArray refused[] = {
        deeplyNestedList(200000),
        "[Global]\nv=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x1)\n",
        "[Global]\nv=\\x40Variant(\\0)\n",   // hex escape
        "[Global]\nv=\\100Variant(\\0)\n",   // octal escape
        "[Global]\nv=\\x0040Variant(\\0)\n", // any number of hex digits
        "[Global]\nv=\"@Variant(\\0)\"\n",   // quoted
        "[Global]\nv=x, @Variant(\\0)\n",    // one element of a list
        "[Global]\nv=@Vari\\\nant(\\0)\n",   // joined across a line end
        "[Global]\nv=@Vari\\\r\nant(\\0)\n",
        "[Global]\nv=\\\n@Variant(\\0)\n",
    };
    for (const QByteArray& text : refused) {
        const QString file = write(QStringLiteral("bad.ini"), text);
        EXPECT_EQ(settingsFileProblem(file),
                  QStringLiteral("it holds a value in QSettings' @Variant form, which no setting uses"))
            << text.left(80).constData();
    }
}

TEST_F(SettingsFileCheck, RefusesWhatIsNotAFileOrTooLargeWithoutBlockingOrReadingIt)
{
    const QString fifo = path(QStringLiteral("fifo.ini"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString large = path(QStringLiteral("large.ini"));
    {
        QFile file(large);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One byte past the limit is the smallest size that must be refused.
        ASSERT_TRUE(file.resize(kMaxSettingsFileBytes + 1)); // sparse: takes no room
    }

    struct Case
    {
        QString path;
        QString problem;
    };
    const Case cases[] = {
        {fifo, QStringLiteral("it is not a regular file")},
        {dir_.path(), QStringLiteral("it is a directory")},
        {QStringLiteral("/dev/zero"), QStringLiteral("it is not a regular file")},
        {large, QStringLiteral("it is larger than 64 MiB")},
        {path(QStringLiteral("missing.ini")), QStringLiteral("it does not exist")},
    };
    for (const Case& c : cases) {
        // Run on a second thread, a check that blocks shows as a timeout after ten seconds, not as
        // a test that never ends.
        auto check = std::async(std::launch::async, [&c] { return settingsFileProblem(c.path); });
        if (check.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Opening the write end releases a check that is stuck opening the fifo for reading.
            // With O_NONBLOCK this open fails at once if no reader is there, so it cannot hang in
            // turn.
            const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            check.wait();
            if (writer >= 0)
                ::close(writer);
            ADD_FAILURE() << c.path.toStdString() << " blocked the check";
            continue;
        }
        EXPECT_EQ(check.get(), c.problem) << c.path.toStdString();
    }
}

} // namespace
