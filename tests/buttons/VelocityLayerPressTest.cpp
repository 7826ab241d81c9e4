// Which velocity layer a press plays, told by the developer line's "layer="
// piece, on the real engine with real ini files: ranges, gaps, alternates in
// turn and at random, and the gain.
#include "ButtonFixture.h"

#include <QRegularExpression>

#include <set>

namespace {

const char* const layerPreset =
    // 1-40 | 41-80 twice (alternates) | gap 81-99 | 100-127 with a gain.
    "[button1x1]\naction=play\ndata=!a.wav\nvelocity=1-40\n"
    "data2=!a.wav\nvelocity2=41-80\ndata3=!short.wav\nvelocity3=41-80\n"
    "data4=!a.wav\nvelocity4=100-127\ngain4=0.5\nvolume=0.8\n"
    // The curve left out, so that the volume shows the layer gain alone.
    "velcurve=fixed\n"
    // One narrow range: every velocity below it plays it (nearest above).
    "[button2x1]\naction=play\ndata=!a.wav\nvelocity=50-60\n"
    // Three alternates picked at random.
    "[button4x1]\naction=play\ndata=!a.wav\ndata2=!a.wav\ndata3=!short.wav\nselect=random\n"
    // data3 after a gap is never a layer.
    "[button5x1]\naction=play\ndata=!a.wav\nvelocity=1-63\ndata3=!a.wav\nvelocity3=64-127\n";

class VelocityLayerPress : public SoundButtons
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(start(QString::fromUtf8(layerPreset))); }

    // The layer the press played, from its developer line; 0 when it names none.
    int layerOf(int button, int velocity)
    {
        const QStringList lines = logOf([&] { buttons_->play(button, velocity); });
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral(" layer=(\\d+)$")).match(lines.value(lines.size() - 1));
        return match.hasMatch() ? match.captured(1).toInt() : 0;
    }
};

TEST_F(VelocityLayerPress, RangesGapsAndAlternatesInTurn)
{
    // In this order: the alternates of 41-80 take turns across every press
    // that reaches their range, the gap included.
    const struct
    {
        int velocity;
        int layer;
    } hits[] = {
        {1, 1},   {40, 1},  {41, 2},  {60, 3}, {80, 2}, {90, 3}, // 90: the gap plays the range below
        {99, 2},  {100, 4}, {127, 4}, {0, 1},                    // 0 counts as 1
        {500, 4}, {-3, 1},                                       // above 127 counts as 127
    };
    for (const auto& hit : hits)
        EXPECT_EQ(layerOf(1, hit.velocity), hit.layer) << "velocity " << hit.velocity;
    for (int velocity : {1, 49, 55, 127})
        EXPECT_EQ(layerOf(2, velocity), 0) << "one layer, no layer piece: velocity " << velocity;
    EXPECT_EQ(channelOfButton(2), Channel::Playing);
    EXPECT_EQ(layerOf(5, 127), 0) << "data3 without data2 is no layer";
}

TEST_F(VelocityLayerPress, TheLayersGainMultipliesThePadsVolume)
{
    layerOf(1, 127);
    float volume = -1;
    ASSERT_EQ(FMOD_Channel_GetVolume(buttonChannels[1], &volume), FMOD_OK);
    EXPECT_FLOAT_EQ(volume, 0.8f * 0.5f);
    layerOf(1, 20);
    ASSERT_EQ(FMOD_Channel_GetVolume(buttonChannels[1], &volume), FMOD_OK);
    EXPECT_FLOAT_EQ(volume, 0.8f);
}

TEST_F(VelocityLayerPress, RandomAlternatesReachEveryLayer)
{
    std::set<int> heard;
    for (int i = 0; i < 100 && heard.size() < 3; ++i)
        heard.insert(layerOf(4, 127));
    EXPECT_EQ(heard, (std::set<int>{1, 2, 3}));
}

} // namespace
