/*
 * Runs preloadSounds against real preset files, samples and an FMOD engine, and checks what it
 * logs and what it leaves behind. A test writes its settings through SettingsHome, makes the
 * samples it needs, starts a SoundEngineRun and only then pre-loads, with the log captured.
 * preloadSounds takes rows and columns, reads the button groups from the global settings and fills
 * the global maps buttonSounds and buttonPitch, keyed by button number. The log lines are compared
 * whole and in order, so a change of wording or of the order of steps shows up here.
 */
#include "PresetLoading.h"
#include "LogLines.h"
#include "LoggedDuring.h"
#include "SettingsHome.h"
#include "SoundBank.h"
#include "SoundEngineRun.h"

#include <gtest/gtest.h>

#include <QFile>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Captures what the console log writes while an action runs.
template<typename Action> QStringList logOf(Action action)
{
    // The time stamps are taken off, as they would differ from run to run.
    return logLines(loggedDuring(action));
}

struct PathCase
{
    const char* data;     // the value line of data, as written in the file
    const char* keywords; // lines of [Keyword]
    const char* sample;   // made in the preset folder; empty: none
    const char* logged;   // the path shown, {F} standing for the preset folder
    const char* error;    // the engine's line before it; empty: the load works
};

// Each case is a preset with one playable pad, button 1, whose data value goes through keyword and
// "!" expansion before the load.
class PresetPaths : public testing::TestWithParam<PathCase>
{ };

TEST_P(PresetPaths, LoadsTheExpandedPath)
{
    const PathCase& c = GetParam();
    SettingsHome home(QString(),
                      QStringLiteral("[Keyword]\n") + QString::fromUtf8(c.keywords) +
                          QStringLiteral("\n[button1x1]\naction=play\ndata=") + QString::fromUtf8(c.data) +
                          QStringLiteral("\n"),
                      QStringLiteral("drums"));
    // Cases without a sample are the ones that must fail to load.
    if (*c.sample) {
        ASSERT_TRUE(home.makeSample(QStringLiteral("drums/") + QString::fromUtf8(c.sample), 0.1));
    }
    // Declared after home, so it is destroyed first, while the preset folder object still exists.
    SoundEngineRun engine;

    const QStringList lines = logOf([] { preloadSounds(7, 5); });

    QString logged = QString::fromUtf8(c.logged);
    // The folder is known only at run time. Every {F} is replaced, which the case with two of them
    // relies on.
    logged.replace(QStringLiteral("{F}"), home.folder());
    QStringList expected;
    // The engine complains during the load, and the "Pre-loading" line follows it, so that line
    // appears for a failed load too.
    if (*c.error)
        expected << QString::fromUtf8(c.error);
    // The group has no note key, and C-5 is what is then shown.
    expected << QStringLiteral("Pre-loading sound: button=1x1 data=") + logged + QStringLiteral(" note=C-5");
    // A failed load is then tied to its pad and path, with the reason.
    if (*c.error)
        expected << QStringLiteral("Error: button=1x1 has no sound: '") + logged +
                        QStringLiteral("' could not be loaded: File not found. (the pad stays silent)");
    EXPECT_EQ(lines, expected);
    // Looking up a missing key with [] gives a null pointer, so a pad without an entry and one
    // with a null sound both count as not loaded.
    EXPECT_EQ(buttonSounds[1] != nullptr, !*c.error);
}

// Keywords are expanded before "!": %kit%/snare.wav becomes !acoustic/snare.wav and then
// {F}acoustic/snare.wav. Each "!" stands for the folder, so two of them give a path that does not
// exist. An unknown keyword and a lone or doubled "%" stay as written.
INSTANTIATE_TEST_SUITE_P(
    Placeholders, PresetPaths,
    testing::Values(PathCase{"!kick.wav", "", "kick.wav", "{F}kick.wav", ""},
                    PathCase{"!!x.wav", "", "", "{F}{F}x.wav", "FMOD error (23) at line 64: File not found. "},
                    PathCase{"%kit%/snare.wav", "kit=!acoustic", "acoustic/snare.wav", "{F}acoustic/snare.wav", ""},
                    PathCase{"%nokit%/a.wav", "", "", "%nokit%/a.wav", "FMOD error (23) at line 64: File not found. "},
                    PathCase{"!50%.wav", "", "50%.wav", "{F}50%.wav", ""},
                    PathCase{"!%%.wav", "", "%%.wav", "{F}%%.wav", ""},
                    // A path with a comma arrives whole only in double quotes.
                    PathCase{"\"!a,b.wav\"", "", "a,b.wav", "{F}a,b.wav", ""}));

TEST(PresetLoading, SkipsButtonsThatAreNotPlayedOrHaveNoSample)
{
    // Only button1x2 qualifies. The others have an action that is not exactly "play", no action,
    // no data or empty data, and button1x8 lies below the 7 rows. The sample exists, so a missing
    // file cannot be the reason a pad is skipped.
    SettingsHome home(QString(), QStringLiteral("[button1x1]\naction=Play\ndata=!a.wav\n"
                                                "[button2x1]\naction=play\n"
                                                "[button3x1]\naction=stop\ndata=!a.wav\n"
                                                "[button4x1]\naction=play\ndata=\n"
                                                "[button5x1]\ndata=!a.wav\n"
                                                "[button1x8]\naction=play\ndata=!a.wav\n"
                                                "[button1x2]\naction=play\ndata=!a.wav\nnote=C-6\n"));
    ASSERT_TRUE(home.makeSample(QStringLiteral("p/a.wav"), 0.1));
    SoundEngineRun engine;

    const QStringList lines = logOf([] { preloadSounds(7, 5); });

    EXPECT_EQ(lines, QStringList{QStringLiteral("Pre-loading sound: button=1x2 data=") + home.folder() +
                                 QStringLiteral("a.wav note=C-6")});
    // count is used because [] would insert the entry it is looking for. Button 36 is 1x8: 7 * 5 +
    // 1.
    for (const int skipped : {1, 2, 3, 4, 5, 36})
        EXPECT_EQ(buttonSounds.count(skipped), 0u) << "button " << skipped;
    EXPECT_NE(buttonSounds[6], nullptr);
    // C-6 is 12 semitones above C-5, the note of unchanged pitch, and an octave doubles the rate:
    // 2^(12/12) = 2.
    EXPECT_FLOAT_EQ(buttonPitch[6], 2.0f);
    // A group left open would prefix every later key read from these shared settings objects.
    EXPECT_TRUE(presetSettings->group().isEmpty());
    EXPECT_TRUE(mainSettings->group().isEmpty());
}

TEST(PresetLoading, AGridWithoutButtonsLoadsNothing)
{
    // The names with a 0 are ones that button 0 can get, so a loop that started too low would find
    // a playable group.
    SettingsHome home(QString(), QStringLiteral("[button1x1]\naction=play\ndata=!a.wav\n"
                                                "[button0x1]\naction=play\ndata=!a.wav\n"
                                                "[button1x0]\naction=play\ndata=!a.wav\n"));
    ASSERT_TRUE(home.makeSample(QStringLiteral("p/a.wav"), 0.1));
    SoundEngineRun engine;

    // Two negative counts multiply to 35, the size of a proper grid, so each count has to be
    // checked by itself.
    for (const auto& [rows, columns] :
         {std::pair{0, 5}, std::pair{7, 0}, std::pair{-7, 5}, std::pair{7, -5}, std::pair{-7, -5}}) {
        EXPECT_TRUE(logOf([&] { preloadSounds(rows, columns); }).isEmpty()) << rows << "x" << columns;
        EXPECT_TRUE(buttonSounds.empty()) << rows << "x" << columns;
    }
}

// The hardware line goes into the main settings and the loop line into the pad's group; the last
// two fields are the bits expected in the loaded sound's mode.
struct ModeCase
{
    const char* hardware; // line of [System]
    const char* loop;     // line of the button group
    FMOD_MODE loopBit;
    FMOD_MODE mixing;
};

class PresetModes : public testing::TestWithParam<ModeCase>
{ };

TEST_P(PresetModes, LoadsWithTheLoopAndMixingBits)
{
    const ModeCase& c = GetParam();
    SettingsHome home(QStringLiteral("[System]\n") + QString::fromUtf8(c.hardware) + QStringLiteral("\n"),
                      QStringLiteral("[button1x1]\naction=play\ndata=!a.wav\n") + QString::fromUtf8(c.loop) +
                          QStringLiteral("\n"));
    ASSERT_TRUE(home.makeSample(QStringLiteral("p/a.wav"), 0.1));
    SoundEngineRun engine;
    // The returned lines are dropped; capturing just keeps the log quiet.
    logOf([] { preloadSounds(7, 5); });

    FMOD_MODE mode = 0;
    ASSERT_EQ(FMOD_Sound_GetMode(buttonSounds[1], &mode), FMOD_OK);
    // The mode can carry further flags, so each check masks out its own set. Comparing the whole
    // set also shows that no second loop bit is on.
    EXPECT_EQ(mode & (FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI), c.loopBit) << c.hardware << " " << c.loop;
    EXPECT_EQ(mode & (FMOD_HARDWARE | FMOD_SOFTWARE | FMOD_2D), c.mixing) << c.hardware << " " << c.loop;
}

// The loop value must match in lower case, so "On" and "yes" leave the loop off, while hardware
// accepts "yes" as well as "true". Missing or empty values give no loop and software mixing.
INSTANTIATE_TEST_SUITE_P(LoopAndHardware, PresetModes,
                         testing::Values(ModeCase{"", "", FMOD_LOOP_OFF, FMOD_SOFTWARE | FMOD_2D},
                                         ModeCase{"hardware=false", "loop=off", FMOD_LOOP_OFF, FMOD_SOFTWARE | FMOD_2D},
                                         ModeCase{"hardware=true", "loop=on", FMOD_LOOP_NORMAL,
                                                  FMOD_HARDWARE | FMOD_2D},
                                         ModeCase{"hardware=yes", "loop=bidi", FMOD_LOOP_BIDI, FMOD_HARDWARE | FMOD_2D},
                                         ModeCase{"", "loop=On", FMOD_LOOP_OFF, FMOD_SOFTWARE | FMOD_2D},
                                         ModeCase{"", "loop=yes", FMOD_LOOP_OFF, FMOD_SOFTWARE | FMOD_2D},
                                         ModeCase{"hardware=", "loop=", FMOD_LOOP_OFF, FMOD_SOFTWARE | FMOD_2D}));

// The kit that used to keep the start-up busy for ever: the pad is reported as
// not found, with a line that says why, and the next pad still loads.
TEST(PresetLoading, AKeywordThatKeepsDoublingLeavesItsPadNotFound)
{
    const QString data = QStringLiteral("%a%").repeated(40);
    // The second pad is sound and comes after the bad one, which shows that the loading goes on.
    SettingsHome home(QString(), QStringLiteral("[Keyword]\na=%a%%a%\n[button1x1]\naction=play\ndata=") + data +
                                     QStringLiteral("\n[button2x1]\naction=play\ndata=!a.wav\n"));
    ASSERT_TRUE(home.makeSample(QStringLiteral("p/a.wav"), 0.1));
    SoundEngineRun engine;

    const QStringList lines = logOf([] { preloadSounds(7, 5); });

    // The expansion gives up and leaves the text as written, so the engine is asked for the
    // literal %a% path and the later lines show that path.
    EXPECT_EQ(lines,
              (QStringList{QStringLiteral("Keyword expansion of button=1x1 data=") + data +
                               QStringLiteral(" gives a path longer than 4096 characters"),
                           QStringLiteral("FMOD error (23) at line 64: File not found. "),
                           QStringLiteral("Pre-loading sound: button=1x1 data=") + data + QStringLiteral(" note=C-5"),
                           QStringLiteral("Error: button=1x1 has no sound: '") + data +
                               QStringLiteral("' could not be loaded: File not found. (the pad stays silent)"),
                           QStringLiteral("Pre-loading sound: button=2x1 data=") + home.folder() +
                               QStringLiteral("a.wav note=C-5")}));
    EXPECT_EQ(buttonSounds[1], nullptr);
    EXPECT_NE(buttonSounds[2], nullptr);
}

// A sample path that names a FIFO used to wait in the open for a writer that
// never came, and the server never finished starting.
TEST(PresetLoading, ASampleThatIsAFifoIsNotFoundAndDoesNotHoldUpTheStart)
{
    SettingsHome home(QString(), QStringLiteral("[button1x1]\naction=play\ndata=!pipe.wav\n"
                                                "[button2x1]\naction=play\ndata=!a.wav\n"));
    ASSERT_TRUE(home.makeSample(QStringLiteral("p/a.wav"), 0.1));
    const QByteArray fifo = QFile::encodeName(home.folder() + QStringLiteral("pipe.wav"));
    // The name ends in .wav and exists, so only the kind of file sets it apart from a sample.
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    SoundEngineRun engine;

    // Loading runs in a thread of its own so that a blocked open can be noticed and ended instead
    // of hanging the whole test program.
    auto loading = std::async(std::launch::async, [] { return logOf([] { preloadSounds(7, 5); }); });
    if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // With O_NONBLOCK this open succeeds only if a reader has the FIFO open or is waiting to
        // open it; otherwise it fails at once rather than blocking here too.
        const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK); // lets the stuck open go on
        // The thread uses home and the engine, so it must finish before FAIL returns and destroys
        // them.
        loading.wait();
        if (writer >= 0)
            ::close(writer);
        FAIL() << "pre-loading waited on the FIFO";
    }
    // The FIFO gives the same lines as a file that is not there, and the pad after it loads as
    // usual.
    EXPECT_EQ(loading.get(), (QStringList{QStringLiteral("FMOD error (23) at line 64: File not found. "),
                                          QStringLiteral("Pre-loading sound: button=1x1 data=") + home.folder() +
                                              QStringLiteral("pipe.wav note=C-5"),
                                          QStringLiteral("Error: button=1x1 has no sound: '") + home.folder() +
                                              QStringLiteral("pipe.wav' could not be loaded: File not found. (the pad "
                                                             "stays silent)"),
                                          QStringLiteral("Pre-loading sound: button=2x1 data=") + home.folder() +
                                              QStringLiteral("a.wav note=C-5")}));
    EXPECT_NE(buttonSounds[2], nullptr);
}

} // namespace
