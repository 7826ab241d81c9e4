#include "JackMidiCapture.h"
#include "JackServer.h"
#include "LogLines.h"
#include "LoggedDuring.h"
#include "MidiOutput.h"
#include "QSoundButtons.h"
#include "SettingsHome.h"
#include "SoundBank.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A run in MIDI mode: the real MIDI output, through RtMidi's JACK back end, on
// a port of a private JACK server whose other end records what arrives.
class MidiButtons : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Long periods: the server runs without realtime scheduling on a busy
        // machine, and a cycle that comes too late loses its events.
        server_ = std::make_unique<JackServer>(1024);
        if (!server_->running())
            return;
        capture_ = std::make_unique<JackMidiCapture>("capture", 1);
        if (!capture_->running())
            return;
        midiOutCreate(RtMidi::UNIX_JACK);
        const std::string wanted = capture_->portNames().at(0);
        for (unsigned int port = 0; port < midiOut->getPortCount(); ++port) {
            if (midiOut->getPortName(port) == wanted) {
                midiOutOpen(port);
                break;
            }
        }
        if (!midiOut->isPortOpen())
            return;
        // The connection takes effect a few cycles after the port is opened;
        // what is sent before then is lost. Send clock ticks until one arrives.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (capture_->messages().empty() && std::chrono::steady_clock::now() < deadline) {
            midiSend(QByteArray(1, char(tick)));
            capture_->waitForMessages(1, std::chrono::milliseconds(100));
        }
        connected_ = !capture_->messages().empty();
    }

    static void TearDownTestSuite()
    {
        midiOutDelete();
        capture_.reset();
        server_.reset();
    }

    void SetUp() override
    {
        ASSERT_TRUE(server_->running());
        ASSERT_TRUE(capture_->running());
        ASSERT_TRUE(midiOut && midiOut->isPortOpen());
        ASSERT_TRUE(connected_);
    }

    void start(const QString& buttonGroups, bool developer = true)
    {
        home_ = std::make_unique<SettingsHome>(QStringLiteral("[System]\ndeveloper=") +
                                                   (developer ? QStringLiteral("true") : QStringLiteral("false")),
                                               QStringLiteral("[Global]\nusemidi=true\n") + buttonGroups);
        buttons_ = std::make_unique<QSoundButtons>(nullptr);
        buttons_->rows = 7;
        buttons_->columns = 5;
    }

    // Runs the handler and returns its log and the messages that arrived. A
    // marker of its own sent after it tells when everything has arrived, so
    // that "nothing" is seen without waiting for a time-out. A MIDI-mode
    // handler keeps no state, so when a late cycle has lost the marker (and
    // with it what was sent just before) the handler is simply run again.
    template<typename Action> std::pair<QStringList, std::vector<Bytes>> run(Action action)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::size_t before = capture_->messages().size();
            const QStringList lines = logLines(loggedDuring(action));
            ++markers_;
            const Bytes marker{0xF2, static_cast<unsigned char>(markers_ & 0x7F),
                               static_cast<unsigned char>((markers_ >> 7) & 0x7F)};
            midiSend(QByteArray(reinterpret_cast<const char*>(marker.data()), int(marker.size())));

            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (std::chrono::steady_clock::now() < deadline) {
                const auto messages = capture_->messages();
                std::vector<Bytes> arrived;
                for (std::size_t i = before; i < messages.size(); ++i) {
                    if (messages[i].bytes == marker)
                        return {lines, arrived};
                    if (messages[i].bytes != Bytes{tick})
                        arrived.push_back(messages[i].bytes);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        ADD_FAILURE() << "the end marker never arrived";
        return {};
    }

    static constexpr unsigned char tick = 0xF8;
    static inline bool connected_ = false;
    static inline int markers_ = 0;
    static std::unique_ptr<JackServer> server_;
    static std::unique_ptr<JackMidiCapture> capture_;
    std::unique_ptr<SettingsHome> home_;
    std::unique_ptr<QSoundButtons> buttons_;
};

std::unique_ptr<JackServer> MidiButtons::server_;
std::unique_ptr<JackMidiCapture> MidiButtons::capture_;

struct MidiCase
{
    const char* keys; // the group of button 1
    bool press;       // press, or release
    std::vector<Bytes> sent;
    std::vector<const char*> lines;
};

class MidiLists
    : public MidiButtons
    , public testing::WithParamInterface<MidiCase>
{ };

TEST_P(MidiLists, SendsTheMessagesOfTheList)
{
    const MidiCase& c = GetParam();
    start(QStringLiteral("[button1x1]\n") + QString::fromUtf8(c.keys) + QStringLiteral("\n"));
    const auto [lines, sent] = run([&] { c.press ? buttons_->play(1) : buttons_->stop(1); });

    EXPECT_EQ(sent, c.sent) << c.keys;
    QStringList expected;
    for (const char* line : c.lines)
        expected << QString::fromUtf8(line);
    EXPECT_EQ(lines, expected) << c.keys;
}

// End to end, two lists: the parser's reading and the log of every list a
// pad can hold are checked in memory (MidiListTest.cpp); here the bytes are
// heard at the port, messages in order, with the low 8 bits of each value.
INSTANTIATE_TEST_SUITE_P(
    Lists, MidiLists,
    testing::Values(MidiCase{"midiplay=\"0x90,60,127|0x80,60,0\"",
                             true,
                             {{0x90, 60, 127}, {0x80, 60, 0}},
                             {"buttons.midi.play: midiplay=0x90,60,127", "buttons.midi.play: midiplay=0x80,60,0"}},
                    MidiCase{"midistop=\"0x90,300,0x7F|0xFC\"",
                             false,
                             {{0x90, 44, 0x7F}, {0xFC}},
                             {"buttons.midi.stop: midistop=0x90,300,0x7F", "buttons.midi.stop: midistop=0xFC"}}));

TEST_F(MidiButtons, TouchesNoSoundAndReadsTheModeAtEveryEvent)
{
    start(QStringLiteral("[button1x1]\naction=stopall\nstoppolicy=1\nloop=on\nmidiplay=0xFA\nmidistop=0xFC\n"));
    const auto [pressLines, pressSent] = run([&] { buttons_->play(1); });
    const auto [releaseLines, releaseSent] = run([&] { buttons_->stop(1); });
    EXPECT_EQ(pressSent, std::vector<Bytes>{{0xFA}});
    EXPECT_EQ(releaseSent, std::vector<Bytes>{{0xFC}});
    EXPECT_TRUE(buttonChannels.empty());
    EXPECT_TRUE(buttons_->toggleStates.empty());

    // Without developer mode the messages go out without a line.
    mainSettings->setValue(QStringLiteral("System/developer"), false);
    const auto [quietLines, quietSent] = run([&] { buttons_->play(1); });
    EXPECT_TRUE(quietLines.isEmpty());
    EXPECT_EQ(quietSent, std::vector<Bytes>{{0xFA}});
}

} // namespace
