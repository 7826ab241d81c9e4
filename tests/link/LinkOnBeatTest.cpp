// The real server on JACK in a Link session with a second peer that was
// there first, at 97 beats a minute: a loop pad with quantize=bar, pressed at
// random times, is heard on the peer's bars as the peer's own session state
// gives them, also when the peer changes the tempo while the pad waits.
//
// "Heard" is the frame's time at the JACK output: the frame time of its
// cycle, plus a period and the playback latency of the server's ports, taken
// from Link's clock against JACK's at the moment.
#include "ChildProcess.h"
#include "JackAudioCapture.h"
#include "JackServer.h"
#include "OwnNetwork.h"
#include "ServerProcess.h"
#include "SoxSample.h"
#include "TestHome.h"

#include <ableton/Link.hpp>

#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>

#include <csignal>

namespace {

using namespace std::chrono_literals;

constexpr int kRate = 48000;
constexpr int kPeriod = 256;
constexpr float kLevel = 0.3f;
// How far from the peer's bar an onset may be heard. The figures measured
// are printed: mostly well under a millisecond, but a dummy JACK server
// without real-time scheduling now and then starts a cycle a few ms late
// (up to 4 ms seen with these tests running alone). Below one period
// (5.3 ms), so an output latency left out of the reckoning still fails.
constexpr double kMaxErrorMicros = 5000.0;

std::int64_t linkMicros()
{
    return ableton::link::platform::Clock{}.micros().count();
}

// Everything a run hears and learns, gathered while it waits.
class Session
{
public:
    Session(JackAudioCapture& capture, ChildProcess& peer)
        : capture_(capture)
        , peer_(peer)
    { }

    void listen(std::chrono::milliseconds span)
    {
        const auto until = std::chrono::steady_clock::now() + span;
        do {
            QThread::msleep(5);
            const std::vector<float> more = capture_.take();
            heard.insert(heard.end(), more.begin(), more.end());
            marks_.push_back({frames(), capture_.frameShift()});
            sampleClocks();
            readPeer();
        } while (std::chrono::steady_clock::now() < until);
    }

    long frames() const { return long(heard.size() / 2); }

    // The first frame from `from` on where the left side rises to the
    // sample's level, or -1.
    long onsetFrom(long from) const
    {
        for (long frame = from; frame < frames(); ++frame)
            if (std::fabs(heard[std::size_t(2 * frame)]) > kLevel * 0.5f)
                return frame;
        return -1;
    }

    bool silentFrom(long from) const
    {
        return std::all_of(heard.begin() + 2 * from, heard.end(), [](float v) { return v == 0.0f; });
    }

    // When the recorded frame is heard, on Link's clock; false when the
    // capture missed a cycle around it, so its frame time is not known.
    bool heardAt(long frame, double& micros) const
    {
        long long before = 0;
        for (std::size_t m = 0; m < marks_.size(); ++m) {
            if (marks_[m].first <= frame) {
                before = marks_[m].second;
                continue;
            }
            if (marks_[m].second != before)
                return false;
            break;
        }
        jack_client_t* client = capture_.client();
        const jack_nframes_t time = capture_.firstFrameTime() + jack_nframes_t(frame) + jack_nframes_t(before);
        const double jackMicros = double(jack_frames_to_time(client, time));
        jack_latency_range_t range{0, 0};
        for (const char* name : {"tambrix:out_1", "tambrix:out_2"}) {
            jack_latency_range_t port{0, 0};
            jack_port_get_latency_range(jack_port_by_name(client, name), JackPlaybackLatency, &port);
            range.max = std::max(range.max, port.max);
        }
        const double latency = double(range.max + jack_get_buffer_size(client)) * 1e6 / kRate;
        // Link's clock less JACK's, read nearest to that time.
        double offset = 0.0, nearest = 1e300;
        for (const auto& [jack, link] : clocks_) {
            if (std::fabs(double(jack) - jackMicros) < nearest) {
                nearest = std::fabs(double(jack) - jackMicros);
                offset = double(link) - double(jack);
            }
        }
        micros = jackMicros + latency + offset;
        return true;
    }

    // The peer's bar nearest to `micros`, as it told it: how far the time
    // lies from it.
    double fromNearestBar(double micros) const
    {
        double best = 1e300;
        for (const std::int64_t bar : bars_)
            if (std::fabs(micros - double(bar)) < std::fabs(best))
                best = micros - double(bar);
        return best;
    }

    std::vector<float> heard;

private:
    void sampleClocks()
    {
        // JACK's read between two of Link's: the mean of those is its pair.
        const std::int64_t before = linkMicros();
        const jack_time_t jack = jack_get_time();
        const std::int64_t after = linkMicros();
        clocks_.push_back({std::int64_t(jack), (before + after) / 2});
    }

    void readPeer()
    {
        text_ += peer_.readOutput(std::chrono::steady_clock::now() + 1ms);
        std::size_t end;
        while ((end = text_.find('\n')) != std::string::npos) {
            std::istringstream line(text_.substr(0, end));
            text_.erase(0, end + 1);
            std::string word;
            double beat = 0;
            long long micros = 0;
            if (line >> word >> beat >> micros && word == "bar")
                bars_.push_back(micros);
        }
    }

    JackAudioCapture& capture_;
    ChildProcess& peer_;
    std::vector<std::pair<long, long long>> marks_; // frames heard, the capture's frame shift by then
    std::vector<std::pair<std::int64_t, std::int64_t>> clocks_;
    std::string text_;
    std::vector<std::int64_t> bars_;
};

class LinkOnBeat : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!inOwnNetwork())
            GTEST_SKIP() << "no network namespace of its own (needs root): Link would reach the network";
    }
};

// Rounds of one press each, at a random time in the bar; with
// `changeTempo`, the peer switches between 97 and 133 right after the press,
// while the pad waits for its bar.
void playRounds(bool changeTempo)
{
    JackServer jack(kPeriod, kRate);
    ASSERT_TRUE(jack.running());
    SampleDirectory samples;
    SoxSample level;
    level.rate = kRate;
    level.seconds = 0.1;
    level.synth = "square 1";
    level.effects = "vol 0.3";
    const std::string flat = samples.make("flat.wav", level);
    ASSERT_FALSE(flat.empty());

    ChildProcess peer({TAMBRIX_LINK_PEER_BIN, "97", "133", "signal", "bars"});
    std::string early = peer.readOutput(ChildProcess::Clock::now() + 5s);
    ASSERT_NE(early.find("peers 0 tempo 97.00"), std::string::npos) << early << peer.errors();
    // Of two sessions that meet, the older one's timeline goes on.
    std::this_thread::sleep_for(1s);

    TestHome home;
    const quint16 port = freeUdpPort();
    home.write("tambrix.ini", "[Preset]\npreset=p\n[Server]\nport=" + QByteArray::number(port) +
                                  "\n[System]\noutput=jack\ndeveloper=true\n[Link]\nenabled=true\ntempo=120\n"
                                  "quantum=4\n");
    home.write("p/preset.ini", "[Global]\ncolumns=1\nrows=1\nquantize=bar\n[button1x1]\ndata=" +
                                   QByteArray::fromStdString(flat) + "\nloop=on\naction=play\n");
    ServerProcess server(home.path());
    ASSERT_FALSE(server.waitForLineStartingWith("Listening on port ").isNull()) << server.rest().toStdString();
    // The server meets the peer before or after it listens.
    const QString joined = "Link: 1 peer, tempo 97.00";
    ASSERT_TRUE(server.lines().contains(joined) || server.waitForLine(joined, 10s))
        << server.lines().join("\n").toStdString();
    JackAudioCapture capture(1 << 22);
    ASSERT_TRUE(capture.connectFrom("tambrix:out_1", "tambrix:out_2"));
    Session session(capture, peer);
    // In the first seconds after the join, onsets were seen up to 3 ms off
    // the peer's bars on a busy machine (Link measures the clock of the
    // session it joins once then, and again only every 30 s), later ones
    // not: the rounds measure the server on a session that has settled.
    session.listen(2000ms);
    Controller controller;
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> wait(0, 2400);

    const int rounds = changeTempo ? 2 : 3;
    std::vector<double> errors;
    int graced = 0, tooLate = 0;
    double tempo = 97.0;
    for (int attempt = 0; int(errors.size()) < rounds && attempt < 4 * rounds; ++attempt) {
        session.listen(std::chrono::milliseconds(wait(random)));
        const long from = session.frames();
        controller.send(port, datagram({1, 1, 0}));
        const QString line = server.waitForLineStartingWith("sbuttons.play: action=play button=1x1");
        ASSERT_FALSE(line.isNull()) << server.rest().toStdString();
        const std::int64_t pressedAt = linkMicros();
        if (changeTempo) {
            peer.sendSignal(SIGUSR1);
            tempo = tempo == 97.0 ? 133.0 : 97.0;
        }
        // A bar at 97 is 2.47 s.
        long onset = -1;
        for (int waited = 0; waited < 40 && onset < 0; ++waited) {
            session.listen(100ms);
            onset = session.onsetFrom(from);
        }
        ASSERT_GE(onset, 0) << "the pad was never heard";
        // The peer tells a bar once it has begun.
        session.listen(100ms);
        controller.send(port, datagram({2, 1, 0}));
        if (changeTempo) {
            const QString tempoLine = QString::asprintf("Link: 1 peer, tempo %.2f", tempo);
            ASSERT_TRUE(server.waitForLine(tempoLine, 5s)) << server.rest().toStdString();
        }
        // Silence again before the next round.
        for (int waited = 0; waited < 20; ++waited) {
            const long quietFrom = session.frames();
            session.listen(100ms);
            if (session.frames() > quietFrom && session.silentFrom(quietFrom))
                break;
        }
        // A press just after a bar starts at once: not on a bar.
        if (!line.contains(" start=")) {
            ++graced;
            continue;
        }
        double heard = 0.0;
        if (!session.heardAt(onset, heard))
            continue;
        // A change that reaches the server less than the output's latency
        // before the bar cannot move a start mixed that far ahead: such a
        // round shows the latency, not the server.
        if (changeTempo && heard - double(pressedAt) < 300e3) {
            ++tooLate;
            continue;
        }
        errors.push_back(session.fromNearestBar(heard));
    }
    ASSERT_EQ(int(errors.size()), rounds)
        << graced << " presses fell in the grace, " << tooLate
        << " changed the tempo just before the bar; the capture missed " << capture.missedFrames() << " frames";
    double worst = 0.0;
    std::string figures;
    for (const double error : errors) {
        EXPECT_LT(std::fabs(error), kMaxErrorMicros) << "heard " << error << " us from the peer's bar";
        worst = std::max(worst, std::fabs(error));
        figures += " " + std::to_string(std::lround(error));
    }
    std::printf("onsets from the peer's bars (us, + late):%s; worst %.0f us\n", figures.c_str(), worst);
    testing::Test::RecordProperty("worst_onset_error_us", int(std::lround(worst)));
    EXPECT_TRUE(server.running());
}

TEST_F(LinkOnBeat, LoopPadsStartOnThePeersBars_jack)
{
    playRounds(false);
}

TEST_F(LinkOnBeat, ATempoChangeWhileAPadWaitsMovesItsStartWithTheBar_jack)
{
    playRounds(true);
}

} // namespace
