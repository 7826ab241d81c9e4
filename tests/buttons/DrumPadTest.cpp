// Velocity and choke groups on the real engine (silent output): the volume a
// press gives its channel, and which voices a choke ends.
#include "ButtonFixture.h"

#include <QString>

#include <cmath>
#include <vector>

namespace {

float volumeOf(FMOD_CHANNEL* channel)
{
    float volume = -1.0f;
    EXPECT_EQ(FMOD_Channel_GetVolume(channel, &volume), FMOD_OK);
    return volume;
}

// The pad's volume times the curve's gain. [Global] sets linear, so a pad
// without a curve of its own follows it; one with a word that is no curve
// plays the default curve (natural, the square law).
TEST_F(SoundButtons, VelocityScalesThePadsVolumeByItsCurve)
{
    start(QStringLiteral("[Global]\nvelcurve=linear\n"
                         "[button1x1]\naction=play\ndata=!a.wav\nvolume=0.5\nvelcurve=natural\n"
                         "[button2x1]\naction=play\ndata=!a.wav\nvolume=0.5\n"
                         "[button3x1]\naction=play\ndata=!a.wav\nvolume=0.5\nvelcurve=fixed\n"
                         "[button4x1]\naction=play\ndata=!a.wav\nvolume=0.5\nvelcurve=Loud\n"));
    const struct
    {
        int button, velocity;
        float volume;
    } cases[] = {
        {1, 127, 0.5f},
        {1, 64, 0.5f * (64.0f / 127) * (64.0f / 127)},
        {1, 1, 0.5f / (127.0f * 127.0f)},
        {2, 127, 0.5f},
        {2, 64, 0.5f * 64.0f / 127},
        {2, 20, 0.5f * 20.0f / 127},
        {3, 127, 0.5f},
        {3, 20, 0.5f},
        {4, 64, 0.5f * (64.0f / 127) * (64.0f / 127)},
        // Out of range: brought in, 0 as the softest, 200 as full.
        {2, 0, 0.5f / 127},
        {2, 200, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.button) + " at " + std::to_string(c.velocity));
        buttons_->play(c.button, c.velocity);
        EXPECT_FLOAT_EQ(volumeOf(buttonChannels[c.button]), c.volume);
    }
    // The slot is a press at full velocity, exactly the pad's volume.
    press(2);
    EXPECT_EQ(volumeOf(buttonChannels[2]), 0.5f);
}

// Pads 1, 2 and 4 are hats, 3 a tom; 5 is in no group. A press of a hat
// ends every voice of the other hats (both of pad 1's, which plays on free
// channels), leaves its own earlier voices to its channel mode, and touches
// neither the tom nor pad 5. A choked toggle is off, so its next press plays.
TEST_F(SoundButtons, AChokeEndsEveryVoiceOfTheOtherPadsOfItsGroup)
{
    start(QStringLiteral("[button1x1]\naction=play\ndata=!a.wav\nchoke=hats\n"
                         "[button2x1]\naction=play\ndata=!a.wav\nchoke=hats\nchokefade=20\n"
                         "[button3x1]\naction=play\ndata=!a.wav\nchoke=toms\n"
                         "[button4x1]\naction=play\ndata=!a.wav\nchoke=hats\nstoppolicy=2\n"
                         "[button5x1]\naction=play\ndata=!a.wav\n"));
    press(1);
    FMOD_CHANNEL* firstOf1 = buttonChannels[1];
    press(1);
    press(3);
    press(5);
    ASSERT_EQ(channelOf(firstOf1), Channel::Playing);

    press(4);
    EXPECT_EQ(channelOf(firstOf1), Channel::Invalid);
    EXPECT_EQ(channelOfButton(1), Channel::Invalid);
    EXPECT_EQ(channelOfButton(3), Channel::Playing);
    EXPECT_EQ(channelOfButton(5), Channel::Playing);
    EXPECT_EQ(channelOfButton(4), Channel::Playing);

    press(2);
    FMOD_CHANNEL* firstOf2 = buttonChannels[2];
    EXPECT_EQ(channelOfButton(4), Channel::Invalid);
    EXPECT_FALSE(buttons_->toggleStates[4]);
    press(2);
    EXPECT_EQ(channelOf(firstOf2), Channel::Playing) << "a pad's own voices follow its channel mode";

    const QStringList toggled = press(4);
    EXPECT_EQ(countStartingWith(toggled, QStringLiteral("sbuttons.play: action=play button=4x1")), 1)
        << toggled.join('\n').toStdString();
    EXPECT_EQ(channelOf(firstOf2), Channel::Invalid);
    EXPECT_EQ(channelOfButton(2), Channel::Invalid);
    EXPECT_EQ(channelOfButton(3), Channel::Playing);
    EXPECT_EQ(channelOfButton(5), Channel::Playing);
}

// A choke of voices that all ended by themselves (200 short hits) finds
// nothing to fade and says nothing; a stop list and stopall still reach the
// pads of a group.
TEST_F(SoundButtons, ChokeGroupsLeaveStopsAndStopallAsTheyWere)
{
    start(QStringLiteral("[button1x1]\naction=play\ndata=!a.wav\nchoke=hats\n"
                         "[button2x1]\naction=play\ndata=!short.wav\nchoke=hats\n"
                         "[button3x1]\naction=stop\ndata=1x1\n"
                         "[button4x1]\naction=stopall\ndata=stopall\n"));
    press(1);
    press(3);
    EXPECT_EQ(channelOfButton(1), Channel::Invalid);
    for (int i = 0; i < 200; ++i)
        press(2);
    ASSERT_TRUE(waitUntilEnded(2));
    press(1);
    const QStringList chokeOfEnded = press(2);
    EXPECT_EQ(countStartingWith(chokeOfEnded, QStringLiteral("FMOD error")), 0)
        << chokeOfEnded.join('\n').toStdString();
    EXPECT_EQ(channelOfButton(1), Channel::Invalid);
    press(1);
    press(4);
    EXPECT_EQ(channelOfButton(1), Channel::Invalid);
}

} // namespace
