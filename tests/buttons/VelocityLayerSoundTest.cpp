// The velocity of a press chooses the sample heard: each layer a tone of its
// own frequency, played through QSoundButtons on the real engine and heard at
// its JACK output.
#include "AudioAnalysis.h"
#include "AudioCapture.h"
#include "JackServer.h"
#include "QSoundButtons.h"
#include "SettingsHome.h"
#include "SoundSystem.h"
#include "SoxSample.h"
#include "fmod_tambrix.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int kRate = 48000;

TEST(VelocityLayerSound, TheRangeHoldingTheVelocityIsHeardAndAGapPlaysTheLayerBelow_jack)
{
    JackServer jack(256, kRate);
    ASSERT_TRUE(jack.running());
    SettingsHome home(QString(), QStringLiteral("[Global]\ncolumns=1\nrows=1\n"
                                                "[button1x1]\naction=play\ndata=!t300.wav\nvelocity=1-40\n"
                                                "data2=!t500.wav\nvelocity2=41-90\n"
                                                "data3=!t700.wav\nvelocity3=100-127\n"
                                                // every velocity at full level: the tone tells the layer
                                                "velcurve=fixed\n"));
    SampleDirectory samples;
    // The number in a file's name is the frequency of its tone, so the pitch measured later tells
    // which data key was played.
    for (const int frequency : {300, 500, 700}) {
        const std::string made = samples.make("t" + std::to_string(frequency) + ".wav",
                                              SoxSample{"sine " + std::to_string(frequency), 0.15});
        ASSERT_FALSE(made.empty());
        ASSERT_TRUE(
            QFile::copy(QString::fromStdString(made), home.folder() + QStringLiteral("t%1.wav").arg(frequency)));
    }
    soundSystemInit(FMOD_OUTPUTTYPE_JACK, 256, 2);
    // Declared after the server, home and samples, and before the buttons. Destruction runs the
    // other way: capture and buttons go first, then the sound system closes, and only then does
    // its JACK server stop. This also holds when an ASSERT leaves the test early.
    struct Close
    {
        ~Close() { soundSystemClose(); }
    } close;
    QSoundButtons buttons(nullptr);
    buttons.rows = 1;
    buttons.columns = 1;
    buttons.preloadSounds();
    const std::unique_ptr<AudioCapture> capture = makeJackCapture("tambrix:out_1", "tambrix:out_2");
    ASSERT_TRUE(capture);
    // Pressed only once the capture records, or the first hit goes unheard.
    for (const auto started = std::chrono::steady_clock::now();
         capture->frames() < 480 && std::chrono::steady_clock::now() - started < 10s;)
        std::this_thread::sleep_for(5ms);

    // 41 and 100 are the lowest velocities of their ranges and 1 the lowest of all. 95 lies in the
    // gap 91-99 and is expected at 500 Hz, the layer below it.
    const struct
    {
        int velocity;
        double frequency;
    } hits[] = {{20, 300}, {41, 500}, {95, 500}, {127, 700}, {1, 300}, {100, 700}};
    for (const auto& hit : hits) {
        // The capture keeps running between hits, so the search for the onset starts at the frames
        // present before this press.
        const size_t from = capture->frames();
        buttons.play(1, hit.velocity);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // A quarter of a second, 12000 frames, which leaves room for a late onset before the 4800
        // frames needed after it.
        while (capture->frames() < from + kRate / 4 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        const StereoAudio audio = capture->take();
        const size_t onset = firstAbove(audio.left, audio.right, from, 0.01f);
        ASSERT_NE(onset, noFrame) << "velocity " << hit.velocity << " is heard";
        ASSERT_LT(onset + kRate / 10, audio.frames());
        // Measured from 480 to 4800 frames after the onset, 10 to 100 ms, so the attack is left
        // out. A tolerance of 3 percent is 9 Hz at 300 and 21 Hz at 700, far less than the 200 Hz
        // between two tones.
        EXPECT_NEAR(zeroCrossingFrequency(audio.left, onset + kRate / 100, onset + kRate / 10, kRate), hit.frequency,
                    hit.frequency * 0.03)
            << "velocity " << hit.velocity;
    }
}

} // namespace
