#include "MasterVolume.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// [System] volume as Qt reads it from a real ini file.

namespace {

TEST(MasterVolume, ReadsNumbersInRangeAndRefusesTheRest)
{
    const struct
    {
        const char* line; // nullptr: no volume key at all
        float volume;
        bool valid;
    } cases[] = {
        {nullptr, 1.0f, true},         {"volume=0.5", 0.5f, true},  {"volume=0", 0.0f, true},
        {"volume=4", 4.0f, true},      {"volume= 2 ", 2.0f, true},  {"volume=1e-1", 0.1f, true},
        {"volume=abc", 1.0f, false},   {"volume=", 1.0f, false},    {"volume=-0.5", 1.0f, false},
        {"volume=4.01", 1.0f, false},  {"volume=nan", 1.0f, false}, {"volume=inf", 1.0f, false},
        {"volume=0.5dB", 1.0f, false}, {"volume=1,5", 1.0f, false},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int number = 0;
    for (const auto& c : cases) {
        // A file of its own each: Qt keeps what it read of a path.
        const QString path = dir.filePath(QString("tambrix-%1.ini").arg(++number));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[System]\noutput=nosound\n");
        if (c.line)
            file.write(QByteArray(c.line) + "\n");
        file.close();
        QSettings settings(path, QSettings::IniFormat);
        settings.beginGroup("System");
        const MasterVolumeSetting setting = masterVolumeFromSetting(settings.value("volume"));
        EXPECT_EQ(setting.volume, c.volume) << (c.line ? c.line : "(none)");
        EXPECT_EQ(setting.valid, c.valid) << (c.line ? c.line : "(none)");
    }
}

} // namespace
