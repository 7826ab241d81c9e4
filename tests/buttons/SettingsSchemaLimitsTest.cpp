// The schema's ranges and defaults against the constants that the readers
// judge a value by: the guide and tambrix-check take them from the schema,
// the press from these, and they must not drift apart.

#include "ChokeGroups.h"
#include "LaunchQuantize.h"
#include "MasterVolume.h"
#include "SettingsSchema.h"
#include "VelocityCurve.h"

#include <gtest/gtest.h>

#include <string>

namespace {

double defaultNumber(Setting id)
{
    return std::stod(settingKey(id).defaultValue);
}

TEST(SettingsSchema, RangesAndDefaultsAreThoseTheReadersUse)
{
    for (Setting id : {Setting::globalChokefade, Setting::padChokefade}) {
        EXPECT_EQ(settingKey(id).maximum, kMaxChokeFadeMs);
        EXPECT_EQ(defaultNumber(id), kDefaultChokeFadeMs);
    }
    for (Setting id : {Setting::globalQuantize, Setting::padQuantize})
        EXPECT_EQ(settingKey(id).maximum, kMaxQuantizeBeats);
    for (Setting id : {Setting::globalVelcurve, Setting::padVelcurve})
        EXPECT_EQ(settingKey(id).defaultValue, velocityCurveName(kDefaultVelocityCurve).toStdString());
    EXPECT_EQ(settingKey(Setting::linkTempo).minimum, kMinTempo);
    EXPECT_EQ(settingKey(Setting::linkTempo).maximum, kMaxTempo);
    EXPECT_EQ(defaultNumber(Setting::linkTempo), BeatTimeline{}.tempo);
    EXPECT_EQ(settingKey(Setting::linkQuantum).maximum, kMaxQuantum);
    EXPECT_EQ(defaultNumber(Setting::linkQuantum), BeatTimeline{}.quantum);
    EXPECT_EQ(settingKey(Setting::systemVolume).maximum, MasterVolumeSetting::kMaximum);
}

} // namespace
