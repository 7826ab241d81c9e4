#include "Output.h"
#include "JackOutput.h"
#include "NoSoundOutput.h"
#include "SdlOutput.h"

#include "JackAudioCapture.h"
#include "JackServer.h"
#include "SoxSample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using fmodex::Output;
using fmodex::OutputConfig;

namespace {

// Renders a counting signal: frame k has left (k mod 65536 + 1) / 65536 and
// right the negative of it, exact in float, never silent, and each frame
// names its successor, so lost, doubled or reordered frames show.
struct CountingSource
{
    std::atomic<long long> frames{0};
    std::atomic<long long> calls{0};

    static float left(long long frame) { return static_cast<float>(frame % 65536 + 1) / 65536.0f; }

    static void render(void* user, float* out, int count) noexcept
    {
        auto* self = static_cast<CountingSource*>(user);
        const long long first = self->frames.load(std::memory_order_relaxed);
        for (int i = 0; i < count; ++i) {
            out[2 * i] = left(first + i);
            out[2 * i + 1] = -left(first + i);
        }
        self->frames.store(first + count, std::memory_order_release);
        self->calls.fetch_add(1, std::memory_order_relaxed);
    }
};

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Where in `samples` the counting signal starts on both channels (skipping
// the silence before the ports were connected, one after the other), or -1.
long firstCountedFrame(const std::vector<float>& samples)
{
    for (size_t i = 0; i + 1 < samples.size(); i += 2)
        if (samples[i] != 0.0f && samples[i + 1] != 0.0f)
            return static_cast<long>(i / 2);
    return -1;
}

// Counts the frames from `first` on that do not follow their predecessor.
long brokenSuccessions(const std::vector<float>& samples, long first)
{
    long broken = 0;
    for (size_t i = static_cast<size_t>(first) * 2 + 2; i + 1 < samples.size(); i += 2) {
        const float previous = samples[i - 2];
        const float expected = previous == 1.0f ? 1.0f / 65536.0f : previous + 1.0f / 65536.0f;
        if (samples[i] != expected || samples[i + 1] != -samples[i])
            ++broken;
    }
    return broken;
}

class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::string& value)
        : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old, hadOld_ = true;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (hadOld_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool hadOld_ = false;
};

// Each output with the sink it plays into on this machine.
struct OutputCase
{
    const char* name;
    fmodex::OutputType outputType;
};

void PrintTo(const OutputCase& c, std::ostream* os)
{
    *os << c.name;
}

class EveryOutput : public ::testing::TestWithParam<OutputCase>
{
protected:
    void SetUp() override
    {
        if (GetParam().outputType == fmodex::OutputType::Jack) {
            jack_ = std::make_unique<JackServer>();
            ASSERT_TRUE(jack_->running());
        }
        if (GetParam().outputType == fmodex::OutputType::Autodetect) {
            driver_ = std::make_unique<ScopedEnv>("SDL_AUDIODRIVER", "disk");
            diskFile_ = std::make_unique<ScopedEnv>("SDL_DISKAUDIOFILE", dir_.path() + "/out.raw");
        }
    }

    SampleDirectory dir_;
    std::unique_ptr<JackServer> jack_;
    std::unique_ptr<ScopedEnv> driver_;
    std::unique_ptr<ScopedEnv> diskFile_;
};

// Started, stopped and started again in one process, as a restart of the
// server does: every run renders, and nothing renders after stop().
TEST_P(EveryOutput, RendersWhileStartedAndNeverAfterStop)
{
    std::unique_ptr<Output> output = fmodex::makeOutput(GetParam().outputType);
    ASSERT_TRUE(output);
    OutputConfig config;
    config.blockFrames = 512;
    config.bufferFrames = 1024;
    for (int run = 0; run < 2; ++run) {
        CountingSource source;
        ASSERT_EQ(output->start(config, &CountingSource::render, &source), fmodex::OutputStatus::Ok) << "run " << run;
        EXPECT_GT(output->sampleRate(), 0);
        EXPECT_TRUE(waitUntil([&] { return source.frames.load() >= 4096; })) << "run " << run;
        output->stop();
        const long long afterStop = source.calls.load();
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(source.calls.load(), afterStop) << "run " << run;
    }
    output->stop(); // a second stop is harmless
}

INSTANTIATE_TEST_SUITE_P(Outputs, EveryOutput,
                         ::testing::Values(OutputCase{"NoSound", fmodex::OutputType::NoSound},
                                           OutputCase{"Jack", fmodex::OutputType::Jack},
                                           OutputCase{"SdlDisk", fmodex::OutputType::Autodetect}),
                         [](const ::testing::TestParamInfo<OutputCase>& info) { return info.param.name; });

TEST(OutputTypes, OfferWhatThisBuildCanPlay)
{
    using fmodex::OutputType;
    struct Case
    {
        OutputType outputType;
        bool available;
    };
    // Windows, macOS and Android drivers are never part of an SDL for this
    // system, and ASIO has no SDL driver anywhere.
    const Case cases[] = {
        {OutputType::NoSound, true},      {OutputType::Jack, true},        {OutputType::Asio, false},
        {OutputType::DirectSound, false}, {OutputType::WinMM, false},      {OutputType::Wasapi, false},
        {OutputType::CoreAudio, false},   {OutputType::AudioTrack, false}, {OutputType::OpenSL, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(fmodex::outputTypeAvailable(c.outputType), c.available) << int(c.outputType);
        EXPECT_EQ(fmodex::makeOutput(c.outputType) != nullptr, c.available) << int(c.outputType);
    }
    // Those that SDL stands for follow the drivers compiled into it.
    for (OutputType type : {OutputType::Oss, OutputType::Alsa, OutputType::Esd, OutputType::PulseAudio}) {
        const bool compiledIn = fmodex::SdlOutput::driverCompiledIn(fmodex::SdlOutput::driverFor(type));
        EXPECT_EQ(fmodex::outputTypeAvailable(type), compiledIn) << int(type);
        EXPECT_EQ(fmodex::makeOutput(type) != nullptr, compiledIn) << int(type);
    }
}

TEST(NoSoundOutput, RendersAtRealTimePace)
{
    fmodex::NoSoundOutput output;
    OutputConfig config;
    config.sampleRate = 48000;
    config.blockFrames = 1024;
    CountingSource source;
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(output.start(config, &CountingSource::render, &source), fmodex::OutputStatus::Ok);
    EXPECT_EQ(output.sampleRate(), 48000);
    std::this_thread::sleep_for(1500ms);
    const long long frames = source.frames.load();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    output.stop();

    // Generous: a loaded machine may wake late, but the pace is that of a
    // 48 kHz device, not of a loop rendering as fast as it can.
    const double expected = elapsed * 48000.0;
    EXPECT_GT(frames, expected * 0.6);
    EXPECT_LT(frames, expected * 1.2 + config.blockFrames);
}

// The longest stretch of frames in `samples` that each follow their
// predecessor in the counting signal exactly.
long longestUnbrokenRun(const std::vector<float>& samples)
{
    long longest = 0;
    long run = 0;
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        const bool counted = samples[i] != 0.0f && samples[i + 1] == -samples[i];
        const bool follows = run > 0 && (samples[i - 2] == 1.0f ? samples[i] == 1.0f / 65536.0f
                                                                : samples[i] == samples[i - 2] + 1.0f / 65536.0f);
        run = !counted ? 0 : follows ? run + 1 : 1;
        longest = std::max(longest, run);
    }
    return longest;
}

// Waits for `frames` frames in a row of exactly what the output rendered.
// The dummy server, running without real-time priority, may now and then
// skip a cycle on a loaded machine, which breaks the count at that cycle; a
// fault of the output would break it in every cycle, so one clean stretch
// proves the path exact.
bool receivesUnbrokenRun(JackAudioCapture& capture, long frames)
{
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (!capture.waitForFrames(static_cast<size_t>(frames) + 8192, 20s))
            return false;
        if (longestUnbrokenRun(capture.take()) >= frames)
            return true;
    }
    return false;
}

TEST(JackOutput, DeliversExactlyWhatWasRenderedAtTheServerRate)
{
    JackServer server(512, 44100);
    ASSERT_TRUE(server.running());
    fmodex::JackOutput output;
    CountingSource source;
    ASSERT_EQ(output.start(OutputConfig{}, &CountingSource::render, &source), fmodex::OutputStatus::Ok);
    EXPECT_EQ(output.sampleRate(), 44100);

    JackAudioCapture capture;
    ASSERT_TRUE(capture.active());
    ASSERT_TRUE(capture.connectFrom("tambrix:out_1", "tambrix:out_2"));
    // Read while the output still plays: after stop() the capture hears
    // silence again.
    EXPECT_TRUE(receivesUnbrokenRun(capture, 40000));

    // A period longer than the output's render buffer, sized at start, is
    // rendered in pieces and must still arrive whole.
    jack_status_t status;
    jack_client_t* control = jack_client_open("period", JackNoStartServer, &status);
    ASSERT_TRUE(control);
    EXPECT_EQ(jack_set_buffer_size(control, 2048), 0);
    EXPECT_TRUE(waitUntil([&] { return jack_get_buffer_size(control) == 2048; }));
    jack_client_close(control);
    capture.waitForFrames(4096, 5s);
    capture.take();
    EXPECT_TRUE(receivesUnbrokenRun(capture, 40000));

    output.stop();
    EXPECT_EQ(capture.droppedFrames(), 0u);
}

// Burns part of every few cycles, so a dummy server of short periods runs
// into xruns all the time.
int slowCycle(jack_nframes_t, void* counter)
{
    if (++*static_cast<int*>(counter) % 3 == 0) {
        const auto until = std::chrono::steady_clock::now() + 3ms;
        while (std::chrono::steady_clock::now() < until) {
        }
    }
    return 0;
}

TEST(JackOutput, ACaptureConnectedDuringXrunsHearsBothSidesFromItsFirstFrame)
{
    // Under xruns the server takes in the capture's two connections several
    // periods apart: a capture that recorded before both were in showed the
    // right side as all-zero periods, and the left never.
    JackServer server(64, 48000);
    ASSERT_TRUE(server.running());
    fmodex::JackOutput output;
    CountingSource source;
    ASSERT_EQ(output.start(OutputConfig{}, &CountingSource::render, &source), fmodex::OutputStatus::Ok);
    jack_status_t status;
    jack_client_t* slow = jack_client_open("slow", JackNoStartServer, &status);
    ASSERT_TRUE(slow);
    int cycles = 0;
    jack_set_process_callback(slow, &slowCycle, &cycles);
    ASSERT_EQ(jack_activate(slow), 0);
    std::this_thread::sleep_for(100ms);

    for (int attempt = 0; attempt < 5; ++attempt) {
        JackAudioCapture capture(1 << 18, "capture-" + std::to_string(attempt));
        ASSERT_TRUE(capture.connectFrom("tambrix:out_1", "tambrix:out_2"));
        ASSERT_TRUE(capture.waitForFrames(64 * 32, 10s));
        const std::vector<float> heard = capture.take();
        for (size_t i = 0; i < 2 * 64 * 32; i += 2) {
            ASSERT_NE(heard[i], 0.0f) << "frame " << i / 2 << ", attempt " << attempt;
            ASSERT_EQ(heard[i + 1], -heard[i]) << "frame " << i / 2 << ", attempt " << attempt;
        }
    }
    jack_client_close(slow);
    output.stop();
}

TEST(JackOutput, StartWithoutAServerFailsAsOutputInit)
{
    ScopedEnv server("JACK_DEFAULT_SERVER", "tambrix-no-server-" + std::to_string(getpid()));
    fmodex::JackOutput output;
    CountingSource source;
    EXPECT_EQ(output.start(OutputConfig{}, &CountingSource::render, &source), fmodex::OutputStatus::InitFailed);
    output.stop();
    EXPECT_EQ(source.calls.load(), 0);
}

class SdlDiskOutput : public ::testing::Test
{
protected:
    SampleDirectory dir_;
    std::string file_ = dir_.path() + "/out.raw";
    ScopedEnv driver_{"SDL_AUDIODRIVER", "disk"};
    ScopedEnv diskFile_{"SDL_DISKAUDIOFILE", file_};

    std::vector<float> written() const
    {
        std::ifstream in(file_, std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::vector<float> samples(bytes.size() / sizeof(float));
        std::copy(bytes.begin(), bytes.begin() + static_cast<long>(samples.size() * sizeof(float)),
                  reinterpret_cast<char*>(samples.data()));
        return samples;
    }
};

// The disk driver writes raw samples in the format it obtained; asking for
// stereo float32 and allowing no format change means the file holds the
// rendered frames themselves.
TEST_F(SdlDiskOutput, AutodetectFollowsSdlAudioDriverAndWritesTheRenderedFrames)
{
    std::unique_ptr<Output> output = fmodex::makeOutput(fmodex::OutputType::Autodetect);
    ASSERT_TRUE(output);
    OutputConfig config;
    config.bufferFrames = 1024;
    CountingSource source;
    ASSERT_EQ(output->start(config, &CountingSource::render, &source), fmodex::OutputStatus::Ok);
    EXPECT_EQ(output->sampleRate(), 48000);
    ASSERT_TRUE(waitUntil([&] { return source.frames.load() >= 8192; }));
    output->stop();
    const long long rendered = source.frames.load();

    // SDL's thread may write a buffer of silence before the device is
    // unpaused; from the first rendered frame on the file is the render.
    const std::vector<float> samples = written();
    const long first = firstCountedFrame(samples);
    ASSERT_GE(first, 0);
    EXPECT_EQ(samples[static_cast<size_t>(first) * 2], CountingSource::left(0));
    EXPECT_GE(static_cast<long long>(samples.size() / 2) - first, 4096);
    EXPECT_LE(static_cast<long long>(samples.size() / 2) - first, rendered);
    EXPECT_EQ(brokenSuccessions(samples, first), 0);
}

// An explicit output type is not redirected by SDL_AUDIODRIVER.
TEST_F(SdlDiskOutput, ExplicitTypeIgnoresSdlAudioDriver)
{
    if (!fmodex::outputTypeAvailable(fmodex::OutputType::Alsa))
        GTEST_SKIP() << "this SDL has no ALSA driver";
    std::unique_ptr<Output> output = fmodex::makeOutput(fmodex::OutputType::Alsa);
    ASSERT_TRUE(output);
    CountingSource source;
    // Without a sound card ALSA fails to open; with one it plays briefly.
    if (output->start(OutputConfig{}, &CountingSource::render, &source) == fmodex::OutputStatus::Ok) {
        waitUntil([&] { return source.frames.load() > 0; }, 2s);
        output->stop();
    }
    EXPECT_EQ(SampleDirectory::fileSize(file_), -1);
}

} // namespace
