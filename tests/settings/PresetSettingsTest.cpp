#include "PresetSettings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A press keeps what it read for as long as the preset settings keep their
// version, so every change, the sync QSettings runs itself after a write
// among them, must give them a new one, and a read must not.
TEST(PresetSettings, EveryChangeAndNoReadGivesANewVersion)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString path = home.filePath(QStringLiteral("preset.ini"));
    // Posted events are delivered only with an application.
    int argc = 1;
    char name[] = "settings_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    struct Case
    {
        const char* what;
        std::function<void(PresetSettings&)> act;
        bool changes;
    };
    const Case cases[] = {
        {"a read", [](PresetSettings& s) { s.value(QStringLiteral("button1x1/volume")); }, false},
        {"a group opened and closed",
         [](PresetSettings& s) {
             s.beginGroup(QStringLiteral("button1x1"));
             s.endGroup();
         },
         false},
        {"a write", [](PresetSettings& s) { s.setValue(QStringLiteral("button1x1/volume"), 0.5); }, true},
        {"a removal", [](PresetSettings& s) { s.remove(QStringLiteral("button1x1/volume")); }, true},
        {"a clear", [](PresetSettings& s) { s.clear(); }, true},
        {"a sync", [](PresetSettings& s) { s.sync(); }, true},
        {"the sync after a write",
         [](PresetSettings& s) { QCoreApplication::sendPostedEvents(&s, QEvent::UpdateRequest); }, true},
    };
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[button1x1]\nvolume=0.75\n");
    file.close();
    PresetSettings settings(path, QSettings::IniFormat);
    const PresetSettings other(path, QSettings::IniFormat);
    EXPECT_NE(settings.version(), other.version());
    // Written first so that its sync is posted.
    settings.setValue(QStringLiteral("button2x1/volume"), 0.25);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint64_t before = settings.version();
        c.act(settings);
        EXPECT_EQ(settings.version() != before, c.changes);
        EXPECT_NE(settings.version(), other.version());
    }
}

} // namespace
