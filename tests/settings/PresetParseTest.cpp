// A saved preset.ini parsed on a worker, on real files: what the event loop
// gets back to put in place of the settings in use.
#include "PresetParse.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(bytes);
    return path;
}

// Runs a parse to its end on this thread's event loop, as the server does.
ParsedPreset parseNow(const QString& path, std::optional<PresetSections> before = std::nullopt, bool keepSame = false)
{
    static int argc = 1;
    static char name[] = "preset_parse_test";
    static char* argv[] = {name, nullptr};
    static const std::unique_ptr<QCoreApplication> application(
        QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv));
    QEventLoop loop;
    bool called = false;
    PresetParse parse(path, std::move(before), keepSame, PresetPadReader(), [&] {
        called = true;
        loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(called) << "the parse never called back";
    return parse.take();
}

const QByteArray preset = "[Global]\ncolumns=3\nrows=2\n"
                          "[button1x1]\naction=play\ndata=caf\xc3\xa9.wav\n"
                          "[button2x1]\naction=play\ndata=b.wav\n";

TEST(PresetParse, ReadsASnapshotOfTheFileOnItsOwnCopyForThisThread)
{
    const QTemporaryDir dir;
    const QString path = writeFile(dir.path() + "/preset.ini", preset);
    ParsedPreset parsed = parseNow(path);
    ASSERT_TRUE(parsed.problem.isEmpty()) << parsed.problem.toStdString();
    ASSERT_NE(parsed.settings, nullptr);
    EXPECT_EQ(parsed.settings->thread(), QThread::currentThread());
    EXPECT_EQ(parsed.grid.columns, 3);
    EXPECT_EQ(parsed.grid.rows, 2);
    ASSERT_TRUE(parsed.sections.has_value());
    EXPECT_EQ(parsed.sections->text, preset);
    EXPECT_FALSE(parsed.changedGroups.has_value()) << "nothing to compare with";

    // Saved over meanwhile, the file is not what the settings read: they
    // hold the bytes that were checked, a UTF-8 file read as UTF-8.
    writeFile(path, "[Global]\ncolumns=9\n");
    EXPECT_EQ(parsed.settings->value("button1x1/data").toString(), QStringLiteral("caf\u00e9.wav"));
    EXPECT_EQ(parsed.settings->value("Global/columns").toInt(), 3);
    EXPECT_EQ(parsed.settings->value("button2x1/data").toString(), "b.wav");

    // The copy they were read from is gone already: a server stopped by a
    // signal leaves nothing behind.
    const QString copy = parsed.settings->fileName();
    EXPECT_NE(copy, path);
    EXPECT_FALSE(QFile::exists(copy));
}

TEST(PresetParse, NamesThePadGroupsThatChangedAndParsesNothingForTheSameBytes)
{
    const QTemporaryDir dir;
    const QString path = writeFile(dir.path() + "/preset.ini", preset);
    const std::optional<PresetSections> before = cutIntoSections(preset);

    struct Case
    {
        const char* what;
        QByteArray saved;
        bool keepSame;
        bool parsed;                              // settings came back
        std::optional<std::set<QString>> changed; // nothing: all is to be read again
    };
    QByteArray onePad = preset;
    onePad.replace("data=b.wav", "data=c.wav");
    QByteArray global = preset;
    global.replace("rows=2", "rows=3");
    const Case cases[] = {
        {"one pad", onePad, true, true, std::set<QString>{"button2x1"}},
        {"[Global]", global, true, true, std::nullopt},
        {"the same bytes", preset, true, false, std::set<QString>{}},
        {"the same bytes, settings in use not parsed from them", preset, false, true, std::set<QString>{}},
    };
    for (const Case& c : cases) {
        writeFile(path, c.saved);
        const ParsedPreset parsed = parseNow(path, before, c.keepSame);
        EXPECT_TRUE(parsed.problem.isEmpty()) << c.what;
        EXPECT_EQ(parsed.settings != nullptr, c.parsed) << c.what;
        EXPECT_EQ(parsed.unchanged, !c.parsed) << c.what;
        EXPECT_EQ(parsed.changedGroups, c.changed) << c.what;
        ASSERT_TRUE(parsed.sections.has_value()) << c.what;
        EXPECT_EQ(parsed.sections->text, c.saved) << c.what;
    }
}

TEST(PresetParse, TakesInNothingOfAFileThatCannotBeReadYet)
{
    const QTemporaryDir dir;
    struct Case
    {
        const char* what;
        QByteArray bytes; // null: no file
        bool empty;
        const char* problem; // the start of it
    };
    const Case cases[] = {
        {"an empty file", "", true, ""},
        {"no file", QByteArray(), false, "it does not exist"},
        {"a @Variant value", "[button1x1]\ndata=@Variant(\\0\\0\\0\\x7f)\n", false, "it holds a value"},
    };
    for (const Case& c : cases) {
        const QString path = dir.path() + "/preset.ini";
        QFile::remove(path);
        if (!c.bytes.isNull())
            writeFile(path, c.bytes);
        const ParsedPreset parsed = parseNow(path, cutIntoSections(preset), true);
        EXPECT_EQ(parsed.empty, c.empty) << c.what;
        const QString start = QString::fromUtf8(c.problem);
        EXPECT_EQ(parsed.problem.left(start.size()), start) << c.what << ": " << parsed.problem.toStdString();
        EXPECT_EQ(parsed.settings, nullptr) << c.what;
    }
}

} // namespace
