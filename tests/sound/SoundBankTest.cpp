/*
 * Drives the button functions (load, play, stop, volume, pan) against a running sound system and
 * checks three things: the log lines, the per-button maps buttonSounds, buttonPitch and
 * buttonChannels, and what the library says about the channels. The fixture opens the system
 * before a test and closes it afterwards, while the sample files are made once and shared by the
 * suite. Errors surface as log lines whose number identifies the failing call, so most steps run
 * inside a LogCapture and expect an empty list on success. State that changes on the mixer's clock
 * is polled with eventually().
 */
#include "SoundBank.h"
#include "LogCapture.h"
#include "NoteTable.h"
#include "ResultText.h"
#include "SoundSystem.h"
#include "SoxSample.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <regex>
#include <thread>

// The engine on the real sound system with an output that mixes on its own
// clock and plays nowhere: what the engine stores and what it reports.

namespace {

using Lines = std::vector<std::string>;

// What opening the system and checking its version must log, and nothing besides, in SetUp() and
// again when a test reopens the system.
const std::string okVersionLine = "Library version: 0x00044464 =  FMOD version: 0x00044464 - OK!";

// The call number of each error line, after checking that the line reads
// "FMOD error (<code>) at line <number>: <the code's text>" with a non-zero code.
std::vector<int> reportedCalls(const Lines& lines)
{
    // regex_match needs the whole line to fit. Both numbers may be negative, and the last group
    // keeps the text's trailing blank, which the comparison below needs.
    static const std::regex form(R"(FMOD error \((-?\d+)\) at line (-?\d+): (.*))");
    std::vector<int> calls;
    for (const std::string& line : lines) {
        std::smatch m;
        // Records the failure and goes on, so the returned list lacks this line but the remaining
        // lines are still checked.
        if (!std::regex_match(line, m, form)) {
            ADD_FAILURE() << "not an error line: " << line;
            continue;
        }
        const int code = std::stoi(m[1]);
        EXPECT_NE(code, 0) << line;
        EXPECT_EQ(m[3].str(), fmodResultText(code)) << line;
        calls.push_back(std::stoi(m[2]));
    }
    return calls;
}

// Polls until the condition holds or ten seconds have passed. Sounds end on the mixer's clock, so
// a fixed sleep would be either too short on a busy machine or needlessly long.
bool eventually(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

int channelsPlaying()
{
    // Stays -1 if the query fails, which no expected count equals.
    int count = -1;
    EXPECT_EQ(FMOD_System_GetChannelsPlaying(fmodSystem, &count), FMOD_OK);
    return count;
}

bool isPlaying(FMOD_CHANNEL* channel)
{
    FMOD_BOOL playing = 0;
    // A handle the library refuses counts as not playing. Tests that wait for a one-shot to end
    // rely on this, because the handle goes stale once the channel has ended.
    return FMOD_Channel_IsPlaying(channel, &playing) == FMOD_OK && playing;
}

float channelFrequency(FMOD_CHANNEL* channel)
{
    float frequency = -1.0f;
    EXPECT_EQ(FMOD_Channel_GetFrequency(channel, &frequency), FMOD_OK);
    return frequency;
}

// The default mode of load(). The one-second sine then keeps sounding for as long as a test looks
// at its channel; oneShot is for tests that need the sound to end.
constexpr FMOD_MODE looping = FMOD_LOOP_NORMAL | FMOD_2D | FMOD_SOFTWARE;
constexpr FMOD_MODE oneShot = FMOD_LOOP_OFF | FMOD_2D | FMOD_SOFTWARE;

// Keeps one sample directory for the suite but opens a new sound system for every test, so buttons
// loaded in one test are unknown in the next.
class SoundEngine : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        samples_ = std::make_unique<SampleDirectory>();
        ASSERT_FALSE(samples_->make("sine.wav", {"sine 1000", 1.0}).empty());
        // The folder and file names contain letters outside ASCII and a blank, to show that such
        // paths survive the way to the library.
        ASSERT_TRUE(QDir(dir()).mkdir(QString::fromUtf8("Kl\xc3\xa4nge")));
        ASSERT_FALSE(samples_
                         ->make("Kl\xc3\xa4nge/Stra\xc3\x9f"
                                "e 1.wav",
                                {"sine 440", 0.2, 22050})
                         .empty());
        // The name promises a sample but the content is text, so a load must fail on what it reads
        // and not on the extension.
        ASSERT_FALSE(
            samples_->writeFile("notes.wav", "C-5 D-5 E-5: not a sample but a text that ends in .wav\n").empty());
    }

    // Removes the files here, not at program exit when static objects are destroyed.
    static void TearDownTestSuite() { samples_.reset(); }

    static QString dir() { return QString::fromStdString(samples_->path()); }
    static QString path(const QString& name) { return dir() + "/" + name; }

    void SetUp() override
    {
        // Opened before the system starts, so that lines from the start are caught too. A failed
        // assertion here keeps the test body from running.
        LogCapture log;
        soundSystemInit(FMOD_OUTPUTTYPE_NOSOUND, 1024, 4);
        soundVersionCheck();
        ASSERT_EQ(log.lines(), Lines{okVersionLine});
    }

    // Runs after a failed assertion as well, so the next test can open its own system.
    void TearDown() override { soundSystemClose(); }

    // Returns just the lines this load logged. The sound and the ratio are left in the maps, where
    // the tests read them.
    static Lines load(int button, const QString& file, const QString& note, FMOD_MODE mode = looping)
    {
        LogCapture log;
        soundLoad(button, file, mode, note);
        return log.lines();
    }

    // Starts at full volume and centred. By default it takes a free channel, so a second start
    // adds a channel and does not replace the first.
    static Lines play(int button, bool backwards = false, FMOD_CHANNELINDEX index = FMOD_CHANNEL_FREE)
    {
        LogCapture log;
        soundPlay(button, backwards, index, 1.0f, 0.0f);
        return log.lines();
    }

    static std::unique_ptr<SampleDirectory> samples_;
};

std::unique_ptr<SampleDirectory> SoundEngine::samples_;

TEST_F(SoundEngine, LoadStoresTheRatioOfAKnownNoteAndKeepsTheOldOneOtherwise)
{
    struct Step
    {
        int button;
        const char* note;
        float ratio;
    };
    // Order matters for button 3: C-6 stores 2, the unknown Db5 leaves that 2 in place, and A-4
    // then replaces it. Buttons 2 and 65535 have no earlier ratio, so an unknown name leaves them
    // at 0. Negative and large button numbers are ordinary keys.
    const Step steps[] = {
        {1, "C-5", 1.0f},  {2, "H-5", 0.0f},     {3, "C-6", 2.0f}, {3, "Db5", 2.0f}, {3, "A-4", noteTable[61].ratio},
        {-4, "C-4", 0.5f}, {65535, "c-5", 0.0f},
    };
    for (const Step& step : steps) {
        // An unknown note name is no error: nothing is logged and the sound is stored all the
        // same.
        EXPECT_EQ(load(step.button, path("sine.wav"), step.note), Lines{}) << step.note;
        EXPECT_NE(buttonSounds[step.button], nullptr) << step.note;
        EXPECT_EQ(buttonPitch[step.button], step.ratio) << step.note;
    }
}

TEST_F(SoundEngine, LoadAddsDecodingBitsToTheCallersMode)
{
    // The expected values are the caller's bits plus 0x4100, which the load adds: 0x4A becomes
    // 0x414A.
    const std::pair<FMOD_MODE, FMOD_MODE> cases[] = {
        {FMOD_LOOP_OFF | FMOD_2D | FMOD_HARDWARE, 0x4129},
        {FMOD_LOOP_NORMAL | FMOD_2D | FMOD_SOFTWARE, 0x414A},
        {FMOD_LOOP_BIDI | FMOD_2D | FMOD_SOFTWARE, 0x414C},
    };
    for (const auto& [given, expected] : cases) {
        ASSERT_EQ(load(1, path("sine.wav"), "C-5", given), Lines{});
        FMOD_MODE mode = 0;
        EXPECT_EQ(FMOD_Sound_GetMode(buttonSounds[1], &mode), FMOD_OK);
        // Masked, because the sound may report further bits that do not matter here.
        EXPECT_EQ(mode & expected, expected) << std::hex << given;
    }
}

TEST_F(SoundEngine, LoadReportsFilesItCannotUseAndStillStoresTheRatio)
{
    const std::pair<QString, std::string> cases[] = {
        {path("missing.wav"), "FMOD error (23) at line 64: File not found. "},
        {path("notes.wav"), "FMOD error (25) at line 64: Unsupported file or audio format. "},
        {dir(), ""}, // a folder: some error, whichever the system gives
    };
    // A new button for each file, so the ratio checked below can only come from the failed load
    // itself.
    int button = 10;
    for (const auto& [file, line] : cases) {
        const Lines lines = load(button, file, "C-6");
        // The code differs between systems, so just the call number is fixed here; reportedCalls()
        // still checks that the text belongs to the code.
        if (line.empty())
            EXPECT_EQ(reportedCalls(lines), std::vector<int>{64}) << file.toStdString();
        else
            EXPECT_EQ(lines, Lines{line}) << file.toStdString();
        EXPECT_EQ(buttonPitch[button], 2.0f);
        ++button;
    }
}

TEST_F(SoundEngine, LoadPassesThePathAsUtf8)
{
    // A path in another encoding would name a file that does not exist and log error 23.
    EXPECT_EQ(load(1,
                   path(QString::fromUtf8("Kl\xc3\xa4nge/Stra\xc3\x9f"
                                          "e 1.wav")),
                   "C-5"),
              Lines{});
    EXPECT_NE(buttonSounds[1], nullptr);
}

// The path a preset hands over for decoding ahead names the same file as the
// one the load then asks for: shown by taking the file away in between.
TEST_F(SoundEngine, APreloadedFileLoadsFromItsDecodedCopy)
{
    const QString names[] = {QStringLiteral("sine.wav"), QString::fromUtf8("Kl\xc3\xa4nge/Stra\xc3\x9f"
                                                                           "e 1.wav")};
    // Runs both ways: with the preload alone, and with soundDecodeAhead() called on the same list
    // first.
    for (const bool ahead : {false, true})
        for (const QString& name : names) {
            SCOPED_TRACE((ahead ? "decoded ahead: " : "preloaded: ") + name.toStdString());
            const QString file = path(name);
            const QString aside = file + ".aside";
            // The same mode that load() uses by default, since a copy decoded for one loop mode
            // does not serve another.
            const std::vector<PreloadFile> files{PreloadFile{file.toStdString(), looping}};
            {
                if (ahead)
                    soundDecodeAhead(files);
                // Must still be alive when load() runs; the end of this block ends it.
                const SoundPreload preload(files);
                ASSERT_TRUE(QFile::rename(file, aside));
                // The file is gone from its path by now, so a load without an error has to come
                // from the decoded copy.
                EXPECT_EQ(load(1, file, "C-5"), Lines{});
                EXPECT_NE(buttonSounds[1], nullptr);
            }
            // Only while the preload lasts.
            EXPECT_EQ(load(2, file, "C-5"), Lines{"FMOD error (23) at line 64: File not found. "});
            // Put back for the next round and for the other tests, which share the directory.
            ASSERT_TRUE(QFile::rename(aside, file));
        }
}

TEST_F(SoundEngine, PlayOfAButtonNeverLoadedReportsEveryCallAndLeavesEmptyEntries)
{
    // A failing call does not end the play: the later ones are still made, and each logs its own
    // line. 101 and 107 are the numbers that soundSetVolume() and soundSetPan() report by
    // themselves.
    EXPECT_EQ(reportedCalls(play(7)), (std::vector<int>{73, 75, 83, 101, 107, 85}));
    // count() comes before the [] below, which would itself add a missing entry and hide its
    // absence.
    EXPECT_EQ(buttonSounds.count(7), 1u);
    EXPECT_EQ(buttonSounds[7], nullptr);
    EXPECT_EQ(buttonPitch.count(7), 1u);
    EXPECT_EQ(buttonPitch[7], 0.0f);
    EXPECT_EQ(buttonChannels.count(7), 1u);
    EXPECT_EQ(buttonChannels[7], nullptr);
}

TEST_F(SoundEngine, PlaySetsTheSoundsRateTimesTheRatioNegatedBackwards)
{
    struct Case
    {
        const char* note;
        bool backwards;
        float frequency;
    };
    // sine.wav has a rate of 44100, so C-6 with ratio 2 gives 88200, and backwards -88200. An
    // unknown name on a fresh button leaves the ratio at 0: the channel then stands at frequency 0
    // but still counts as playing.
    const Case cases[] = {
        {"C-5", false, 44100.0f},
        {"C-6", false, 88200.0f},
        {"C-6", true, -88200.0f},
        {"C-4", true, -22050.0f},
        {"A-4", false, 44100.0f * noteTable[61].ratio},
        {"none", false, 0.0f},
        {"none", true, -0.0f},
    };
    // Fresh buttons again: on a used one, "none" would keep the ratio of the load before.
    int button = 20;
    for (const Case& c : cases) {
        ASSERT_EQ(load(button, path("sine.wav"), c.note), Lines{});
        EXPECT_EQ(play(button, c.backwards), Lines{}) << c.note;
        EXPECT_TRUE(isPlaying(buttonChannels[button])) << c.note;
        EXPECT_EQ(channelFrequency(buttonChannels[button]), c.frequency) << c.note << (c.backwards ? " backwards" : "");
        ++button;
    }
}

TEST_F(SoundEngine, TwoFreeStartsKeepOnlyTheSecondChannelAndStopEndsOnlyThat)
{
    ASSERT_EQ(load(1, path("sine.wav"), "C-5"), Lines{});
    ASSERT_EQ(play(1), Lines{});
    // Kept aside, because the next start overwrites the map's entry and the button can no longer
    // reach this channel.
    FMOD_CHANNEL* const first = buttonChannels[1];
    ASSERT_EQ(play(1), Lines{});
    FMOD_CHANNEL* const second = buttonChannels[1];
    EXPECT_NE(first, second);
    EXPECT_TRUE(isPlaying(first));
    EXPECT_TRUE(isPlaying(second));
    EXPECT_EQ(channelsPlaying(), 2);

    LogCapture log;
    soundStop(1);
    EXPECT_EQ(log.lines(), Lines{});
    // Stopping leaves the handle in the map, though it no longer plays.
    EXPECT_EQ(buttonChannels[1], second);
    EXPECT_TRUE(isPlaying(first));
    EXPECT_FALSE(isPlaying(second));
    // Polled, as the library's count may trail the stop.
    EXPECT_TRUE(eventually([] { return channelsPlaying() == 1; }));
}

TEST_F(SoundEngine, ReuseStartsTheButtonAgainOnItsOwnChannel)
{
    ASSERT_EQ(load(1, path("sine.wav"), "C-5"), Lines{});
    ASSERT_EQ(play(1, false, FMOD_CHANNEL_REUSE), Lines{});
    ASSERT_EQ(play(1, false, FMOD_CHANNEL_REUSE), Lines{});
    // The direction may change on reuse: the last start decides, hence the negative frequency
    // below.
    ASSERT_EQ(play(1, true, FMOD_CHANNEL_REUSE), Lines{});
    EXPECT_TRUE(isPlaying(buttonChannels[1]));
    EXPECT_EQ(channelFrequency(buttonChannels[1]), -44100.0f);
    // Three starts leave a single channel, where free starts would have left three.
    EXPECT_TRUE(eventually([] { return channelsPlaying() == 1; }));
}

TEST_F(SoundEngine, ReuseStartsAgainAfterTheButtonsChannelHasEnded)
{
    // A pad in reuse mode with a one-shot sample: by its next press the
    // channel it remembers has ended and its handle is stale.
    ASSERT_EQ(load(1,
                   path(QString::fromUtf8("Kl\xc3\xa4nge/Stra\xc3\x9f"
                                          "e 1.wav")),
                   "C-6", oneShot),
              Lines{});
    ASSERT_EQ(play(1, false, FMOD_CHANNEL_REUSE), Lines{});
    ASSERT_TRUE(eventually([] { return !isPlaying(buttonChannels[1]); }));
    // The stale handle must not show up in the log here, although soundStop() on such a handle
    // does report it.
    EXPECT_EQ(play(1, false, FMOD_CHANNEL_REUSE), Lines{});
    EXPECT_TRUE(isPlaying(buttonChannels[1]));
}

TEST_F(SoundEngine, AdjustingAButtonWithoutChannelReportsTheCall)
{
    const std::pair<std::function<void(int)>, int> cases[] = {
        {[](int b) { soundStop(b); }, 95},
        {[](int b) { soundSetVolume(b, 0.5f); }, 101},
        {[](int b) { soundSetPan(b, -1.0f); }, 107},
    };
    // Buttons no one has loaded or played, so the channel entry found afterwards was made by the
    // adjusting call, with a null handle.
    int button = 30;
    for (const auto& [adjust, call] : cases) {
        LogCapture log;
        adjust(button);
        EXPECT_EQ(reportedCalls(log.lines()), std::vector<int>{call});
        EXPECT_EQ(buttonChannels.count(button), 1u);
        EXPECT_EQ(buttonChannels[button], nullptr);
        ++button;
    }
}

TEST_F(SoundEngine, VolumeAndPanReachTheChannelUnchanged)
{
    ASSERT_EQ(load(1, path("sine.wav"), "C-5"), Lines{});
    ASSERT_EQ(play(1), Lines{});
    // Includes both ends of the pan and of the volume range tried here. The values are compared
    // exactly, so any scaling on the way would show.
    const std::pair<float, float> cases[] = {{0.5f, -1.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {0.25f, 0.3f}};
    for (const auto& [volume, pan] : cases) {
        LogCapture log;
        soundSetVolume(1, volume);
        soundSetPan(1, pan);
        EXPECT_EQ(log.lines(), Lines{});
        float readVolume = -1.0f;
        // -1 is a real pan value, so the marker for a failed read lies outside the range.
        float readPan = -2.0f;
        EXPECT_EQ(FMOD_Channel_GetVolume(buttonChannels[1], &readVolume), FMOD_OK);
        EXPECT_EQ(FMOD_Channel_GetPan(buttonChannels[1], &readPan), FMOD_OK);
        EXPECT_EQ(readVolume, volume);
        EXPECT_EQ(readPan, pan);
    }
}

TEST_F(SoundEngine, OneShotEndsAndItsHandleIsThenRefused)
{
    // One-shot and an octave up, so that it ends by itself within about 0.1 s.
    ASSERT_EQ(load(1,
                   path(QString::fromUtf8("Kl\xc3\xa4nge/Stra\xc3\x9f"
                                          "e 1.wav")),
                   "C-6", oneShot),
              Lines{});
    ASSERT_EQ(play(1), Lines{});
    EXPECT_TRUE(eventually([] { return !isPlaying(buttonChannels[1]); }));
    LogCapture log;
    soundStop(1);
    // The map still holds the ended channel, so the stop goes to the library and is refused there.
    EXPECT_EQ(log.lines(), Lines{"FMOD error (36) at line 95: An invalid object handle was used. "});
}

TEST_F(SoundEngine, CloseEmptiesTheMapsSoTheNextRunStartsAfresh)
{
    ASSERT_EQ(load(1, path("sine.wav"), "C-6"), Lines{});
    ASSERT_EQ(play(1), Lines{});
    // Kept past the close to show what the next system makes of an old handle.
    FMOD_CHANNEL* const oldChannel = buttonChannels[1];
    {
        LogCapture log;
        soundSystemClose();
        EXPECT_EQ(log.lines(), Lines{});
    }
    // Emptied maps matter because their handles belong to the system just released.
    EXPECT_TRUE(buttonSounds.empty());
    EXPECT_TRUE(buttonPitch.empty());
    EXPECT_TRUE(buttonChannels.empty());

    // Two rounds, so that a second close and reopen is covered as well as the first.
    for (int run = 0; run < 2; ++run) {
        {
            LogCapture log;
            soundSystemInit(FMOD_OUTPUTTYPE_NOSOUND, 512, 2);
            soundVersionCheck();
            EXPECT_EQ(log.lines(), Lines{okVersionLine});
        }
        // A handle of the released system is refused, not used.
        FMOD_BOOL playing = 1;
        // Asked while the new system runs, and before anything has been played in it.
        EXPECT_NE(FMOD_Channel_IsPlaying(oldChannel, &playing), FMOD_OK);
        // Button 1 was not loaded in this run: it plays nothing of the last one.
        EXPECT_EQ(reportedCalls(play(1)), (std::vector<int>{73, 75, 83, 101, 107, 85}));
        EXPECT_EQ(buttonChannels[1], nullptr);
        ASSERT_EQ(load(2, path("sine.wav"), "C-5"), Lines{});
        ASSERT_EQ(play(2), Lines{});
        // The second round leaves its system open for TearDown() to close.
        if (run == 0) {
            LogCapture log;
            soundSystemClose();
            EXPECT_EQ(log.lines(), Lines{});
        }
    }
}

TEST_F(SoundEngine, PadsThatNameOneFileShareOneDecodedCopy)
{
    const QString file = path("sine.wav");
    const QString link = path("link.wav");
    // QFile::link() does not replace an existing file, so a leftover link has to go first.
    // Removing a link leaves its target alone.
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(file, link));

    // The same file by three paths, in one mode: one sound.
    ASSERT_EQ(load(1, file, "C-5"), Lines{});
    // The detour through "." and ".." leads back to sine.wav, so comparing the path strings as
    // given would miss the match.
    ASSERT_EQ(load(2, dir() + "/./Kl\xc3\xa4nge/../sine.wav", "C-6"), Lines{});
    ASSERT_EQ(load(3, link, "C-4"), Lines{});
    EXPECT_NE(buttonSounds[1], nullptr);
    EXPECT_EQ(buttonSounds[2], buttonSounds[1]);
    EXPECT_EQ(buttonSounds[3], buttonSounds[1]);
    // Each pad keeps its own pitch and plays on its own channel.
    EXPECT_EQ(buttonPitch[2], 2.0f);
    ASSERT_EQ(play(1), Lines{});
    ASSERT_EQ(play(2), Lines{});
    EXPECT_TRUE(isPlaying(buttonChannels[1]));
    EXPECT_TRUE(isPlaying(buttonChannels[2]));
    EXPECT_EQ(channelFrequency(buttonChannels[2]), 88200.0f);

    // Another loop mode is another decoded copy (the loop is built into it).
    ASSERT_EQ(load(4, file, "C-5", oneShot), Lines{});
    // The key to sharing is therefore the file together with the mode, not the file alone.
    EXPECT_NE(buttonSounds[4], buttonSounds[1]);
    FMOD_MODE mode = 0;
    ASSERT_EQ(FMOD_Sound_GetMode(buttonSounds[4], &mode), FMOD_OK);
    EXPECT_EQ(mode & FMOD_LOOP_OFF, FMOD_LOOP_OFF);

    // A file written anew is decoded anew.
    ASSERT_FALSE(samples_->make("rewritten.wav", {"sine 1000", 0.2}).empty());
    ASSERT_EQ(load(5, path("rewritten.wav"), "C-5"), Lines{});
    // Other content and another length under the same name, so the size of the file changes too.
    ASSERT_FALSE(samples_->make("rewritten.wav", {"sine 500", 0.3}).empty());
    ASSERT_EQ(load(6, path("rewritten.wav"), "C-5"), Lines{});
    // Button 5 still holds the older sound, so two equal handles would mean that the old copy was
    // handed out again.
    EXPECT_NE(buttonSounds[6], buttonSounds[5]);

    // The next system decodes again rather than hand out a handle of this one.
    soundSystemClose();
    soundSystemInit(FMOD_OUTPUTTYPE_NOSOUND, 1024, 4);
    // Playing it below is the real proof: a handle left from the closed system would log errors.
    ASSERT_EQ(load(1, file, "C-5"), Lines{});
    ASSERT_EQ(play(1), Lines{});
    EXPECT_TRUE(isPlaying(buttonChannels[1]));
    QFile::remove(link);
}

// A 2 GiB WAV that is one hole on the disk: 16-bit stereo would take 4 GiB as
// floats. It is refused from its header, before anything is allocated.
TEST_F(SoundEngine, ASampleTooLargeToHoldIsRefusedWithALineThatSaysSo)
{
    // The data size of 0x7FFFFFF0 bytes makes 0x3FFFFFF8 samples of 16 bits. At four bytes each as
    // floats they need 0xFFFFFFE0 bytes, just under 4 GiB and far above the limit of 1024 MiB.
    const QString file = path("sparse.wav");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // RIFF, fmt: PCM, 2 channels, 48000 Hz, 192000 bytes/s, align 4, 16 bits; data: 0x7FFFFFF0 bytes.
        const unsigned char header[44] = {'R',  'I',  'F',  'F',  0x14, 0x00, 0x00, 0x80, 'W',  'A',  'V',
                                          'E',  'f',  'm',  't',  ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00,
                                          0x02, 0x00, 0x80, 0xbb, 0x00, 0x00, 0x00, 0xee, 0x02, 0x00, 0x04,
                                          0x00, 0x10, 0x00, 'd',  'a',  't',  'a',  0xf0, 0xff, 0xff, 0x7f};
        ASSERT_EQ(out.write(reinterpret_cast<const char*>(header), sizeof header), 44);
        // Extends the file to the length its header claims without writing the data, so the size
        // is consistent and the refusal cannot be blamed on a truncated file.
        ASSERT_TRUE(out.resize(44 + 0x7FFFFFF0LL));
    }
    // Two lines in this order: the usual error line for the call, then the reason with the path
    // and the limit.
    EXPECT_EQ(load(1, file, "C-5"),
              (Lines{"FMOD error (43) at line 64: Not enough memory or resources. ",
                     "Sample too large: " + file.toStdString() +
                         " would not fit in memory once decoded (the limit is 1024 MiB a sample)"}));
    EXPECT_EQ(buttonSounds[1], nullptr);
    // The directory is shared by the suite, so the huge file does not stay for later tests.
    QFile::remove(file);
}

} // namespace
