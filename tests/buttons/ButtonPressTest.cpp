#include "ButtonFixture.h"
#include "PadPressCache.h"
#include "Velocity.h"

#include <functional>

namespace {

const char* const pressPreset = "[button1x1]\naction=play\ndata=!a.wav\n"
                                "[button2x1]\naction=play\ndata=!a.wav\nvolume=0.75\npanning=-0.5\n"
                                "backwards=true\nchannelmode=reuse\n"
                                "[button3x1]\naction=play\ndata=!a.wav\nstoppolicy=2\n"
                                "[button4x1]\naction=play\ndata=!a.wav\nchannelmode=Reuse\n"
                                "[button5x1]\naction=stop\ndata=\"1x1,3x1\"\n"
                                "[button1x2]\naction=stop\ndata=1x1,3x1\n"
                                "[button2x2]\naction=stopall\n"
                                "[button3x2]\naction=Play\ndata=!a.wav\n"
                                "[button4x2]\ndata=!a.wav\n"
                                "[button5x2]\naction=play\ndata=!a.wav\nvolume=abc\npanning=1\n"
                                "[button1x3]\naction=stopall\ndata=everything\n";

class ButtonPress : public SoundButtons
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start(QString::fromUtf8(pressPreset))); }
};

struct PlayCase
{
    int button;
    const char* line;
    float volume;
    float pan;
    bool backwards;
};

class ButtonPlay
    : public ButtonPress
    , public testing::WithParamInterface<PlayCase>
{ };

TEST_P(ButtonPlay, StartsTheSoundAsTheGroupSays)
{
    const PlayCase& c = GetParam();
    EXPECT_EQ(press(c.button), QStringList{QString::fromUtf8(c.line)});

    FMOD_CHANNEL* channel = buttonChannels[c.button];
    EXPECT_EQ(channelOf(channel), Channel::Playing);
    float volume = -1, pan = -2, frequency = 0;
    ASSERT_EQ(FMOD_Channel_GetVolume(channel, &volume), FMOD_OK);
    ASSERT_EQ(FMOD_Channel_GetPan(channel, &pan), FMOD_OK);
    ASSERT_EQ(FMOD_Channel_GetFrequency(channel, &frequency), FMOD_OK);
    EXPECT_FLOAT_EQ(volume, c.volume);
    EXPECT_FLOAT_EQ(pan, c.pan);
    EXPECT_EQ(frequency < 0, c.backwards) << frequency;
}

INSTANTIATE_TEST_SUITE_P(
    Groups, ButtonPlay,
    testing::Values(
        // A group with only action and data plays with every default.
        PlayCase{1,
                 "sbuttons.play: action=play button=1x1 data=!a.wav volume=1 panning=0 backwards=false "
                 "channelmode=free",
                 1.0f, 0.0f, false},
        PlayCase{2,
                 "sbuttons.play: action=play button=2x1 data=!a.wav volume=0.75 panning=-0.5 backwards=true "
                 "channelmode=reuse",
                 0.75f, -0.5f, true},
        // A volume that is not a number plays silently.
        PlayCase{10,
                 "sbuttons.play: action=play button=5x2 data=!a.wav volume=0 panning=1 backwards=false "
                 "channelmode=free",
                 0.0f, 1.0f, false}));

TEST_F(ButtonPress, WithoutDeveloperModeWritesNoLine)
{
    mainSettings->setValue(QStringLiteral("System/developer"), false);
    for (const int button : {1, 3, 5})
        EXPECT_TRUE(press(button).isEmpty()) << "button " << button;
    EXPECT_EQ(channelOfButton(1), Channel::Invalid); // stopped by button 5
    // Only the engine's reports of the channels that stopall finds stopped.
    EXPECT_EQ(countStartingWith(press(7), QStringLiteral("sbuttons.")), 0);
}

TEST_F(ButtonPress, OtherActionsDoNothingAtAll)
{
    // "Play", no action, and a button outside the grid (no group).
    for (const int button : {8, 9, 36, 0}) {
        EXPECT_TRUE(press(button).isEmpty()) << "button " << button;
        EXPECT_EQ(buttonChannels.count(button), 0u) << "button " << button;
        EXPECT_EQ(buttons_->toggleStates.count(button), 0u) << "button " << button;
    }
}

TEST_F(ButtonPress, FreeChannelsOverlapAndOnlyTheLastIsKept)
{
    press(1);
    FMOD_CHANNEL* first = buttonChannels[1];
    press(1);
    FMOD_CHANNEL* second = buttonChannels[1];
    EXPECT_NE(first, second);
    EXPECT_EQ(channelOf(first), Channel::Playing);
    EXPECT_EQ(channelOf(second), Channel::Playing);

    // "Reuse" is not "reuse": a free channel too.
    press(4);
    FMOD_CHANNEL* fourth = buttonChannels[4];
    press(4);
    EXPECT_NE(buttonChannels[4], fourth);
    EXPECT_EQ(channelOf(fourth), Channel::Playing);
}

TEST_F(ButtonPress, ReusePlaysOnTheButtonsPreviousChannel)
{
    int before = 0, after = 0;
    press(2);
    FMOD_CHANNEL* first = buttonChannels[2];
    ASSERT_EQ(FMOD_System_GetChannelsPlaying(fmodSystem, &before), FMOD_OK);
    press(2);
    ASSERT_EQ(FMOD_System_GetChannelsPlaying(fmodSystem, &after), FMOD_OK);
    EXPECT_EQ(buttonChannels[2], first);
    EXPECT_EQ(channelOf(first), Channel::Playing);
    EXPECT_EQ(after, before);
}

TEST_F(ButtonPress, ToggleAlternatesAndStopallSwitchesItOff)
{
    const QStringList playLine{QStringLiteral("sbuttons.play: action=play button=3x1 data=!a.wav volume=1 panning=0 "
                                              "backwards=false channelmode=free")};
    EXPECT_EQ(press(3), playLine);
    EXPECT_EQ(channelOfButton(3), Channel::Playing);
    EXPECT_TRUE(buttons_->toggleStates[3]);

    EXPECT_TRUE(press(3).isEmpty());
    EXPECT_EQ(channelOfButton(3), Channel::Invalid);
    EXPECT_FALSE(buttons_->toggleStates[3]);

    EXPECT_EQ(press(3), playLine);
    EXPECT_EQ(channelOfButton(3), Channel::Playing);

    press(7); // stopall
    EXPECT_EQ(channelOfButton(3), Channel::Invalid);
    EXPECT_FALSE(buttons_->toggleStates[3]);
    EXPECT_EQ(press(3), playLine);
    EXPECT_EQ(channelOfButton(3), Channel::Playing);
}

TEST_F(ButtonPress, ToggleThatEndedByItselfIsStillOn)
{
    presetSettings->setValue(QStringLiteral("button3x1/data"), QStringLiteral("!short.wav"));
    logOf([&] { buttons_->preloadSounds(); });
    press(3);
    ASSERT_TRUE(waitUntilEnded(3));

    // The next press only switches it off; the one after plays again.
    const QStringList off = press(3);
    EXPECT_EQ(countStartingWith(off, QStringLiteral("sbuttons.")), 0) << off.join('\n').toStdString();
    EXPECT_FALSE(buttons_->toggleStates[3]);
    EXPECT_EQ(countStartingWith(press(3), QStringLiteral("sbuttons.play: action=play button=3x1")), 1);
    EXPECT_EQ(channelOfButton(3), Channel::Playing);
}

TEST_F(ButtonPress, StopListStopsTheButtonsNamedAndSwitchesTheirTogglesOff)
{
    press(1);
    press(3);
    ASSERT_TRUE(buttons_->toggleStates[3]);

    EXPECT_EQ(press(5), QStringList{QStringLiteral("sbuttons.play: action=stop button=5x1 data=1x1,3x1")});
    EXPECT_EQ(channelOfButton(1), Channel::Invalid);
    EXPECT_EQ(channelOfButton(3), Channel::Invalid);
    EXPECT_FALSE(buttons_->toggleStates[1]);
    EXPECT_FALSE(buttons_->toggleStates[3]);
    // The toggle is off, so its next press plays.
    press(3);
    EXPECT_EQ(channelOfButton(3), Channel::Playing);
}

TEST_F(ButtonPress, UnquotedStopListStopsNothing)
{
    press(1);
    press(3);
    const QStringList lines = press(6);
    // The list reads as empty text: one empty element, which names no button.
    EXPECT_EQ(lines.last(), QStringLiteral("sbuttons.play: action=stop button=1x2 data="));
    EXPECT_EQ(channelOfButton(1), Channel::Playing);
    EXPECT_EQ(channelOfButton(3), Channel::Playing);
    EXPECT_TRUE(buttons_->toggleStates[3]);
}

TEST_F(ButtonPress, StopallStopsWhatWasPlayedAndReportsAFailedStopOnce)
{
    // Button 4 plays a one-shot that ends by itself before the stop.
    presetSettings->setValue(QStringLiteral("button4x1/data"), QStringLiteral("!short.wav"));
    logOf([&] { buttons_->preloadSounds(); });
    press(4);
    ASSERT_TRUE(waitUntilEnded(4));
    press(1);
    press(2);
    press(3); // a toggle, now on

    // The ended one-shot is the only stop that fails, and the 31 pads never
    // played are not stopped at all, so there is one error line, then the
    // stop line.
    EXPECT_EQ(press(7), (QStringList{QStringLiteral("FMOD error (36) at line 95: An invalid object handle was used. "),
                                     QStringLiteral("sbuttons.play: action=stopall button=2x2 data=")}));
    for (const int button : {1, 2, 3})
        EXPECT_EQ(channelOfButton(button), Channel::Invalid) << button;
    EXPECT_FALSE(buttons_->toggleStates[3]);
    EXPECT_EQ(buttonChannels.count(20), 0u);
    EXPECT_EQ(buttons_->toggleStates.count(20), 0u);
    // After a stopall the toggle plays again at its next press.
    EXPECT_EQ(countStartingWith(press(3), QStringLiteral("sbuttons.play: action=play")), 1);
    EXPECT_EQ(channelOfButton(3), Channel::Playing);

    // The data of a stopall button is only shown.
    EXPECT_EQ(press(11).last(), QStringLiteral("sbuttons.play: action=stopall button=1x3 data=everything"));
}

// A grid of a million pads: the stop touches the two that were played and
// writes one line, where a stop per pad wrote a million error lines.
TEST_F(ButtonPress, StopallOnAHugeGridStopsOnlyWhatWasPlayed)
{
    buttons_->rows = 1000;
    buttons_->columns = 1000;
    press(1);
    press(2);
    ASSERT_EQ(channelOfButton(1), Channel::Playing);
    ASSERT_EQ(channelOfButton(2), Channel::Playing);

    // 1x3 is button 2001 on a grid of 1000 columns.
    EXPECT_EQ(press(2001), QStringList{QStringLiteral("sbuttons.play: action=stopall button=1x3 data=everything")});
    EXPECT_EQ(channelOfButton(1), Channel::Invalid);
    EXPECT_EQ(channelOfButton(2), Channel::Invalid);
    EXPECT_LE(buttonChannels.size(), 3u);
    EXPECT_LE(buttons_->toggleStates.size(), 1u);
}

TEST_F(ButtonPress, ReadsEveryKeyAtThePress)
{
    presetSettings->setValue(QStringLiteral("button1x1/volume"), QStringLiteral("0.5"));
    presetSettings->setValue(QStringLiteral("Global/landscape"), true);
    // With landscape on, button 6 is the group 2x1 (its sound was loaded for
    // button 2, so button 6 has none: the press writes its own line and no
    // engine error for each call it would make on a missing sound).
    EXPECT_EQ(press(6), QStringList{QStringLiteral("sbuttons.play: action=play button=2x1 data=!a.wav volume=0.75 "
                                                   "panning=-0.5 backwards=true channelmode=reuse")});
    mainSettings->setValue(QStringLiteral("System/developer"), QStringLiteral("0"));
    EXPECT_EQ(press(6), QStringList());
    mainSettings->setValue(QStringLiteral("System/developer"), true);
    presetSettings->setValue(QStringLiteral("Global/landscape"), false);
    mainSettings->setValue(QStringLiteral("System/developer"), QStringLiteral("0"));
    EXPECT_TRUE(press(1).isEmpty());
    float volume = 0;
    ASSERT_EQ(FMOD_Channel_GetVolume(buttonChannels[1], &volume), FMOD_OK);
    EXPECT_FLOAT_EQ(volume, 0.5f);
    EXPECT_TRUE(presetSettings->group().isEmpty());
    EXPECT_TRUE(mainSettings->group().isEmpty());
}

// A press keeps what it read of a pad for the next one. Every way the preset
// settings can change has the next press read them again: button 2 (volume
// 0.75) is pressed, the settings change, and it is pressed again.
struct KeptKeysCase
{
    const char* change;
    std::function<void(SettingsHome&)> apply;
    int velocity;
    float volume; // of the second press
};

TEST_F(ButtonPress, APressAfterAChangeOfTheSettingsReadsThemAgain)
{
    const QByteArray preset(pressPreset);
    const float half = 64.0f / 127.0f;
    const KeptKeysCase cases[] = {
        {"nothing", [](SettingsHome&) {}, kFullVelocity, 0.75f},
        {"a key written",
         [](SettingsHome&) { presetSettings->setValue(QStringLiteral("button2x1/volume"), QStringLiteral("0.5")); },
         kFullVelocity, 0.5f},
        {"a key removed", [](SettingsHome&) { presetSettings->remove(QStringLiteral("button2x1/volume")); },
         kFullVelocity, 1.0f},
        {"a curve written in [Global]",
         [](SettingsHome&) { presetSettings->setValue(QStringLiteral("Global/velcurve"), QStringLiteral("linear")); },
         64, 0.75f * half},
        // Data changed in place no longer matches what the loader read, so
        // the layers are read from the pad's group at the press.
        {"data and a gain written",
         [](SettingsHome&) {
             presetSettings->setValue(QStringLiteral("button2x1/data"), QStringLiteral("!short.wav"));
             presetSettings->setValue(QStringLiteral("button2x1/gain"), QStringLiteral("0.5"));
         },
         kFullVelocity, 0.375f},
        {"the file saved and synced",
         [&](SettingsHome& home) { ASSERT_TRUE(home.savePresetReplacing(preset, "volume=0.75", "volume=0.25")); },
         kFullVelocity, 0.25f},
    };
    for (const KeptKeysCase& c : cases) {
        SCOPED_TRACE(c.change);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(start(QString::fromUtf8(pressPreset)));
        buttons_->play(2, c.velocity);
        c.apply(*home_);
        buttons_->play(2, c.velocity);
        float volume = -1;
        ASSERT_EQ(FMOD_Channel_GetVolume(buttonChannels[2], &volume), FMOD_OK);
        EXPECT_FLOAT_EQ(volume, c.volume);
    }
}

// A controller that names a new pad at every press grows what is kept only up
// to its limit; the pads beyond it are read at each press, and those kept
// stay.
TEST_F(ButtonPress, KeepsTheKeysOfAtMostItsLimitOfPads)
{
    PadPressCache cache;
    const int beyond = int(PadPressCache::kMostPadsKept) + 8;
    for (int button = 1; button <= beyond; ++button)
        cache.pad(button, buttons_->columns);
    EXPECT_EQ(cache.padsKept(), PadPressCache::kMostPadsKept);
    EXPECT_EQ(cache.pad(beyond, buttons_->columns).suffix, QStringLiteral("4x821"));
    EXPECT_EQ(cache.pad(2, buttons_->columns).suffix, QStringLiteral("2x1"));
    EXPECT_FLOAT_EQ(cache.pad(2, buttons_->columns).volume, 0.75f);
    EXPECT_EQ(cache.padsKept(), PadPressCache::kMostPadsKept);
}

} // namespace
