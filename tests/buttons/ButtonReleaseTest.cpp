/*
 * Checks what releasing a button does to the channel its press started, to the log and to the
 * toggle states. Each test builds its own preset through `start`, presses, and then releases
 * through the fixture, which returns the lines logged meanwhile. A stopped sound shows as
 * `Channel::Invalid`, one left alone as `Channel::Playing`. The table covers the stop policy and
 * loop values; the single tests cover a sound already ended, overlapping presses and buttons that
 * themselves stop others.
 */
#include "ButtonFixture.h"

namespace {

struct ReleaseCase
{
    const char* keys;          // added to the group of button 1, which plays a.wav
    const char* dataAtRelease; // data changed between press and release; null: unchanged
    bool stops;
    const char* line; // empty: none
};

class ButtonRelease
    : public SoundButtons
    , public testing::WithParamInterface<ReleaseCase>
{ };

TEST_P(ButtonRelease, StopsAsThePolicyAndLoopSay)
{
    const ReleaseCase& c = GetParam();
    // A fatal failure inside `start` returns only from `start`; this wrapper ends the test too,
    // before it presses a button on a half-built fixture.
    ASSERT_NO_FATAL_FAILURE(
        start(QStringLiteral("[button1x1]\naction=play\ndata=!a.wav\n") + QString::fromUtf8(c.keys) + '\n'));
    press(1);
    ASSERT_EQ(channelOfButton(1), Channel::Playing);
    // Changed only after the press, so a.wav is already sounding and the release alone sees the
    // new data.
    if (c.dataAtRelease)
        presetSettings->setValue(QStringLiteral("button1x1/data"), QString::fromUtf8(c.dataAtRelease));
    const std::map<int, bool> toggles = buttons_->toggleStates;

    const QStringList lines = release(1);

    EXPECT_EQ(channelOfButton(1), c.stops ? Channel::Invalid : Channel::Playing) << c.keys;
    // An empty `line` expects no log line at all, not an empty one.
    EXPECT_EQ(lines, *c.line ? QStringList{QString::fromUtf8(c.line)} : QStringList{}) << c.keys;
    EXPECT_EQ(buttons_->toggleStates, toggles);
}

// Policy 0 leaves the choice to the loop value, 1 stops even with loop off, 2 and 3 let even a
// loop play on. So "stoppolicy=abc" with loop=on stops: the word reads as 0, and the loop is not
// "off".
INSTANTIATE_TEST_SUITE_P(
    Policies, ButtonRelease,
    testing::Values(
        ReleaseCase{"", nullptr, false, "sbuttons.stop: button=1x1 stoppolicy=0 loop=off"},
        ReleaseCase{"loop=off", nullptr, false, "sbuttons.stop: button=1x1 stoppolicy=0 loop=off"},
        ReleaseCase{"loop=on", nullptr, true, "sbuttons.stop: button=1x1 stoppolicy=0 loop=on"},
        ReleaseCase{"loop=bidi", nullptr, true, "sbuttons.stop: button=1x1 stoppolicy=0 loop=bidi"},
        // Loaded without a loop, but only "off" lets a sound play on.
        ReleaseCase{"loop=yes", nullptr, true, "sbuttons.stop: button=1x1 stoppolicy=0 loop=yes"},
        ReleaseCase{"loop=On", nullptr, true, "sbuttons.stop: button=1x1 stoppolicy=0 loop=On"},
        ReleaseCase{"loop=", nullptr, true, "sbuttons.stop: button=1x1 stoppolicy=0 loop="},
        ReleaseCase{"stoppolicy=1", nullptr, true, "sbuttons.stop: button=1x1 stoppolicy=1 loop=off"},
        ReleaseCase{"stoppolicy=2\nloop=on", nullptr, false, "sbuttons.stop: button=1x1 stoppolicy=2 loop=on"},
        ReleaseCase{"stoppolicy=3\nloop=on", nullptr, false, "sbuttons.stop: button=1x1 stoppolicy=3 loop=on"},
        ReleaseCase{"stoppolicy=abc\nloop=on", nullptr, true, "sbuttons.stop: button=1x1 stoppolicy=0 loop=on"},
        // A button whose data is exactly "stop" or "stopall" keeps quiet.
        ReleaseCase{"stoppolicy=1", "stop", false, ""}, ReleaseCase{"stoppolicy=1", "stopall", false, ""},
        ReleaseCase{"stoppolicy=1", "Stop", true, "sbuttons.stop: button=1x1 stoppolicy=1 loop=off"}));

TEST_F(SoundButtons, ReleaseOfAnEndedSoundStillStopsAndIsReported)
{
    ASSERT_NO_FATAL_FAILURE(start(QStringLiteral("[button1x1]\naction=play\ndata=!short.wav\nstoppolicy=1\n")));
    press(1);
    ASSERT_TRUE(waitUntilEnded(1));

    const QStringList lines = release(1);
    // Fatal, because both elements are indexed below; the engine's error comes before the button's
    // own line.
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith(QLatin1String("FMOD error (")) &&
                lines[0].contains(QLatin1String(") at line 95: ")))
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("sbuttons.stop: button=1x1 stoppolicy=1 loop=off"));
}

TEST_F(SoundButtons, ReleaseReachesOnlyTheLastOfOverlappingPresses)
{
    ASSERT_NO_FATAL_FAILURE(start(QStringLiteral("[button1x1]\naction=play\ndata=!a.wav\nstoppolicy=1\n")));
    press(1);
    // Taken before the second press, which overwrites the map entry; after that the release can no
    // longer reach this voice.
    FMOD_CHANNEL* first = buttonChannels[1];
    press(1);
    release(1);
    EXPECT_EQ(channelOfButton(1), Channel::Invalid);
    EXPECT_EQ(channelOf(first), Channel::Playing);
}

TEST_F(SoundButtons, ReleaseNeverStopsAnotherButton)
{
    ASSERT_NO_FATAL_FAILURE(start(QStringLiteral("[button1x1]\naction=play\ndata=!a.wav\nstoppolicy=1\n"
                                                 "[button2x1]\naction=stop\ndata=1x1\nstoppolicy=1\n"
                                                 "[button3x1]\naction=stopall\nstoppolicy=1\n")));
    press(1);
    // A stopping button goes through the stop policy for its own channel only.
    for (const int button : {2, 3, 36}) {
        // Buttons 2 and 3 are released without a press, so their stop actions never run. Button 36
        // lies past the 35 pads of the 5 x 7 grid and has no group, hence the defaults in its
        // line.
        const QStringList lines = release(button);
        EXPECT_EQ(lines.last(), QStringLiteral("sbuttons.stop: button=") + buttons_->buttonGroupName(button) +
                                    (button == 36 ? QStringLiteral(" stoppolicy=0 loop=off")
                                                  : QStringLiteral(" stoppolicy=1 loop=off")));
        EXPECT_EQ(channelOfButton(1), Channel::Playing) << "button " << button;
    }
    // Checked as empty rather than by index, since `[]` on the map would add the entry it looks
    // for.
    EXPECT_TRUE(buttons_->toggleStates.empty());
}

} // namespace
