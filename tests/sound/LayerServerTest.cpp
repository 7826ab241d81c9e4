// Velocity layers and alternates on the real server, heard at its JACK
// output: every layer a tone of its own, told apart by the frequency heard.
#include "AudioAnalysis.h"
#include "AudioCapture.h"
#include "JackServer.h"
#include "ServerProcess.h"
#include "SoxSample.h"
#include "TestHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int kRate = 48000;

// Pad 1: three alternates over the whole scale. Pad 2: one sample, as every
// preset had it. Pad 3: soft and hard layers, the hard one at half gain.
// Pad 4: the hard layer's tone on its own, for the level. Pad 5: its hard
// layer is missing, so every velocity plays the soft one.
const QByteArray presetText = "[Global]\ncolumns=5\nrows=1\n"
                              "[button1x1]\naction=play\ndata=!a300.wav\ndata2=!b500.wav\ndata3=!c700.wav\n"
                              "[button2x1]\naction=play\ndata=!t440.wav\n"
                              "[button3x1]\naction=play\ndata=!a300.wav\nvelocity=1-63\n"
                              "data2=!d900.wav\nvelocity2=64-127\ngain2=0.5\n"
                              "[button4x1]\naction=play\ndata=!d900.wav\n"
                              "[button5x1]\naction=play\ndata=!a300.wav\nvelocity=1-63\n"
                              "data2=!missing.wav\nvelocity2=64-127\n";

struct Heard
{
    double frequency = 0;
    double level = 0;
};

class LayersOnStage : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(jack_.running());
        for (const auto& [name, frequency] :
             {std::pair{"a300.wav", 300}, {"b500.wav", 500}, {"c700.wav", 700}, {"t440.wav", 440}, {"d900.wav", 900}})
            ASSERT_TRUE(makeTone(QStringLiteral("p/") + name, frequency));
        port_ = freeUdpPort();
        home_.write("tambrix.ini",
                    "[Preset]\npreset=p\n[Server]\nport=" + QByteArray::number(port_) + "\n[System]\noutput=jack\n");
        home_.write("p/preset.ini", presetText);
        server_ = std::make_unique<ServerProcess>(home_.path());
        ASSERT_FALSE(server_->waitForLineStartingWith("Listening on port ").isNull()) << server_->rest().toStdString();
        capture_ = makeJackCapture("tambrix:out_1", "tambrix:out_2");
        ASSERT_TRUE(capture_);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (capture_->frames() < 480 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
    }

    // A 0.15 s sine of its own frequency, made by sox beside the preset.
    bool makeTone(const QString& relativePath, int frequency) const
    {
        const std::string made = samples_.make("tone.wav", SoxSample{"sine " + std::to_string(frequency), 0.15, 44100,
                                                                     1, 16, "signed-integer", "vol 0.5"});
        if (made.empty())
            return false;
        QFile file(QString::fromStdString(made));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        home_.write(relativePath + ".new", file.readAll());
        const QString path = home_.path() + relativePath;
        // Into place by a rename, as an editor saves.
        return std::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()) == 0;
    }

    // Presses a pad and measures the tone heard after it.
    Heard press(int pad)
    {
        const size_t from = capture_->frames();
        controller_.send(port_, datagram({1, pad, 0}));
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (capture_->frames() < from + kRate / 4 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        const StereoAudio audio = capture_->take();
        const size_t onset = firstAbove(audio.left, audio.right, from, 0.01f);
        if (onset == noFrame || onset + kRate / 10 > audio.frames())
            return {};
        // The tone's middle, clear of its start and its end.
        const size_t begin = onset + kRate / 100, end = onset + kRate / 10;
        return {zeroCrossingFrequency(audio.left, begin, end, kRate), rms(audio.left, begin, end)};
    }

    JackServer jack_{256, kRate};
    SampleDirectory samples_;
    TestHome home_;
    quint16 port_ = 0;
    std::unique_ptr<ServerProcess> server_;
    std::unique_ptr<AudioCapture> capture_;
    Controller controller_;
};

TEST_F(LayersOnStage, AlternatesTakeTurnsLayersFollowTheRangeAndOneSamplePadsPlayAsBefore)
{
    const QString folder = home_.path() + "p" + QDir::separator();
    // Layer 1 keeps the line it always had; the further layers say which.
    for (const QString& line : {"Pre-loading sound: button=1x1 data=" + folder + "a300.wav note=C-5",
                                "Pre-loading sound: button=1x1 layer=2 data=" + folder + "b500.wav note=C-5",
                                "Pre-loading sound: button=1x1 layer=3 data=" + folder + "c700.wav note=C-5",
                                "Pre-loading sound: button=2x1 data=" + folder + "t440.wav note=C-5"})
        EXPECT_TRUE(server_->lines().contains(line)) << line.toStdString() << "\n"
                                                     << server_->lines().join('\n').toStdString();
    EXPECT_EQ(server_->lines().filter("button=2x1").size(), 1) << "nothing more about a one-sample pad";

    for (int expected : {300, 500, 700, 300, 500})
        EXPECT_NEAR(press(1).frequency, expected, expected * 0.03) << "alternate in turn";
    EXPECT_NEAR(press(2).frequency, 440, 440 * 0.03);

    const Heard hard = press(3);
    const Heard alone = press(4);
    EXPECT_NEAR(hard.frequency, 900, 900 * 0.03) << "velocity 127 plays the hard layer";
    ASSERT_GT(alone.level, 0.05);
    EXPECT_NEAR(hard.level / alone.level, 0.5, 0.05) << "gain2 halves it";

    ASSERT_TRUE(server_->lines().contains("Error: button=5x1 layer=2 has no sound: '" + folder +
                                          "missing.wav' could not be loaded: File not found. (its velocities "
                                          "play the nearest layer that loaded)"))
        << server_->lines().join('\n').toStdString();
    EXPECT_NEAR(press(5).frequency, 300, 300 * 0.03) << "the missing layer's velocities play the one that loaded";
    EXPECT_TRUE(server_->running());
}

TEST_F(LayersOnStage, ASavedLayerFileIsLoadedAgainAndHeardInItsTurn)
{
    EXPECT_NEAR(press(1).frequency, 300, 9);
    const QString folder = home_.path() + "p" + QDir::separator();
    ASSERT_TRUE(makeTone("p/b500.wav", 1100));
    EXPECT_FALSE(server_->waitForLineStartingWith("Reloading the preset after a change of: " + folder + "b500.wav", 20s)
                     .isNull())
        << server_->rest().toStdString();
    EXPECT_TRUE(server_->waitForLine("Pre-loading sound: button=1x1 layer=2 data=" + folder + "b500.wav note=C-5", 5s))
        << server_->rest().toStdString();
    for (int expected : {1100, 700, 300})
        EXPECT_NEAR(press(1).frequency, expected, expected * 0.03) << "the turn goes on with the new sound";

    // New ranges alone, no sample changed: the next press follows them.
    QByteArray swapped = presetText;
    swapped.replace("velocity=1-63\ndata2=!d900.wav\nvelocity2=64-127",
                    "velocity=64-127\ndata2=!d900.wav\nvelocity2=1-63");
    home_.write("p/preset.ini.new", swapped);
    ASSERT_EQ(std::rename(QFile::encodeName(folder + "preset.ini.new").constData(),
                          QFile::encodeName(folder + "preset.ini").constData()),
              0);
    EXPECT_FALSE(
        server_->waitForLineStartingWith("Reloading the preset after a change of: " + folder + "preset.ini", 20s)
            .isNull())
        << server_->rest().toStdString();
    // The reload runs on the event loop to its end before the next datagram.
    EXPECT_NEAR(press(3).frequency, 300, 9) << "velocity 127 now falls in the first layer's range";
    EXPECT_EQ(server_->lines().filter("Loading preset 'p'").size(), 1) << "no restart";
}

} // namespace
