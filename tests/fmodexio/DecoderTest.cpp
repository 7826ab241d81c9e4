/*
 * Makes sound files, decodes them with decodeFile() and judges the status and samples that come
 * back. Each test fills a SampleDirectory of its own, mostly through a SoxSample description, and
 * stops at once if a file it needs could not be made. The decoded samples are interleaved floats,
 * and the checks suit the source: frame by frame against ramp() and sine() for lossless formats,
 * by rms() and amplitudeAt() for lossy ones, and tone by tone for the fold from six channels to
 * two. The remaining tests look mainly at the status, for damaged files, for decodes running side
 * by side, and for headers and paths that could exhaust memory or block.
 */
#include "Decoder.h"

#include "SoxSample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <future>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using fmodex::DecodedAudio;
using fmodex::decodeFile;
using fmodex::DecodeStatus;

namespace {

constexpr double pi = 3.14159265358979323846;

// sox's sawtooth at 1/seconds rises once over the file from -a to +a.
double ramp(long long n, long long total, double amplitude)
{
    // The top is approached but not reached: with 8000 frames and amplitude 0.5, frame 0 gives
    // -0.5, frame 4000 gives 0 and the last frame, 7999, gives 0.499875.
    return amplitude * (2.0 * static_cast<double>(n) / static_cast<double>(total) - 1.0);
}

// Starts at phase zero on frame 0, so a decode shifted by one frame shows: 440 Hz at 44100 Hz and
// amplitude 0.5 moves by up to 0.031 per frame, far above the tolerance used for 16 bits.
double sine(long long n, double frequency, int rate, double amplitude)
{
    return amplitude * std::sin(2.0 * pi * frequency * static_cast<double>(n) / rate);
}

// Amplitude of one frequency in one channel (Goertzel over whole periods).
double amplitudeAt(const DecodedAudio& audio, int channel, double frequency)
{
    const size_t frames = audio.frames.size() / audio.channels;
    double re = 0.0;
    double im = 0.0;
    for (size_t n = 0; n < frames; ++n) {
        const double phase = 2.0 * pi * frequency * static_cast<double>(n) / audio.sampleRate;
        const double value = audio.frames[n * audio.channels + channel];
        re += value * std::cos(phase);
        im += value * std::sin(phase);
    }
    // Over whole periods a tone of amplitude a gives a vector of length a * frames / 2 whatever
    // its phase, hence the factor 2. For example, 0.5 over 48000 frames sums to 12000 and comes
    // back as 0.5. With no frames the result is NaN.
    return 2.0 * std::hypot(re, im) / static_cast<double>(frames);
}

double rms(const DecodedAudio& audio, int channel)
{
    const size_t frames = audio.frames.size() / audio.channels;
    double sum = 0.0;
    for (size_t n = 0; n < frames; ++n) {
        const double value = audio.frames[n * audio.channels + channel];
        sum += value * value;
    }
    // A sine of amplitude 0.5 gives 0.5 / sqrt(2), about 0.354, which is the level the lossy test
    // expects.
    return std::sqrt(sum / static_cast<double>(frames));
}

struct LosslessCase
{
    const char* file;
    int bits;
    // Handed on to sox, but its first letter also matters here: 'f' selects the float tolerance,
    // any other letter the integer one derived from bits.
    const char* encoding;
    int rate;
    int channels;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside the struct;
// without it a failing case would be printed as raw bytes.
void PrintTo(const LosslessCase& c, std::ostream* os)
{
    *os << c.file << " " << c.rate << " Hz " << c.channels << " ch";
}

class LosslessDecoding : public ::testing::TestWithParam<LosslessCase>
{ };

// The left channel carries a ramp over the whole file, the right one a sine,
// so swapped channels, wrong scaling or a lost frame all show.
TEST_P(LosslessDecoding, GivesTheSourceValuesAtTheFileRateAndLength)
{
    const LosslessCase& c = GetParam();
    SampleDirectory dir;
    SoxSample sample;
    sample.seconds = 1.0;
    sample.rate = c.rate;
    sample.channels = c.channels;
    sample.bits = c.bits;
    sample.encoding = c.encoding;
    // One synth entry per channel. "sawtooth 1" has a period of one second, so it makes a single
    // ramp only while sample.seconds is 1.0; the same second is why the expected frame count below
    // equals the rate.
    sample.synth = c.channels == 1 ? "sawtooth 1" : "sawtooth 1 sine 440";
    const std::string path = dir.make(c.file, sample);
    ASSERT_FALSE(path.empty());

    DecodedAudio audio;
    ASSERT_EQ(decodeFile(path.c_str(), audio), DecodeStatus::Ok);
    EXPECT_EQ(audio.channels, c.channels);
    EXPECT_EQ(audio.sampleRate, c.rate);
    const long long frames = c.rate;
    // Has to stop the test on a mismatch, because the loop below indexes the samples by this
    // count.
    ASSERT_EQ(audio.frames.size(), static_cast<size_t>(frames * c.channels));

    // One step of the integer format, but no finer than float's own
    // precision, which is all that 32-bit integers keep.
    const double tolerance = std::max(c.encoding[0] == 'f' ? 0.0 : 1.01 / std::pow(2.0, c.bits - 1), 1e-7);
    // The tolerance comes to about 0.0079 for 8 bits, 3.1e-5 for 16 and 1.2e-7 for 24, while
    // 32-bit integers and floats get the floor of 1e-7. Only the largest error of each side is
    // kept, so a bad decode reports one figure and not one failure per frame. For mono files
    // worstRight stays 0 and passes.
    double worstLeft = 0.0;
    double worstRight = 0.0;
    for (long long n = 0; n < frames; ++n) {
        // Stepping by the channel count lets the same line serve mono, where the ramp is the only
        // channel, and stereo.
        worstLeft = std::max(worstLeft, std::fabs(audio.frames[n * c.channels] - ramp(n, frames, 0.5)));
        if (c.channels == 2)
            worstRight = std::max(worstRight, std::fabs(audio.frames[n * 2 + 1] - sine(n, 440, c.rate, 0.5)));
    }
    EXPECT_LE(worstLeft, tolerance);
    EXPECT_LE(worstRight, tolerance);
}

INSTANTIATE_TEST_SUITE_P(FormatsAndDepths, LosslessDecoding,
                         ::testing::Values(LosslessCase{"u8.wav", 8, "unsigned-integer", 8000, 1},
                                           LosslessCase{"s16.wav", 16, "signed-integer", 44100, 2},
                                           LosslessCase{"s24.wav", 24, "signed-integer", 96000, 1},
                                           LosslessCase{"s32.wav", 32, "signed-integer", 48000, 2},
                                           LosslessCase{"f32.wav", 32, "floating-point", 22050, 2},
                                           LosslessCase{"s8.aiff", 8, "signed-integer", 11025, 1},
                                           LosslessCase{"s16.aiff", 16, "signed-integer", 44100, 2},
                                           LosslessCase{"s24.aiff", 24, "signed-integer", 32000, 2},
                                           LosslessCase{"s32.aiff", 32, "signed-integer", 48000, 1},
                                           LosslessCase{"s8.flac", 8, "signed-integer", 8000, 1},
                                           LosslessCase{"s16.flac", 16, "signed-integer", 44100, 2},
                                           LosslessCase{"s24.flac", 24, "signed-integer", 96000, 2}),
                         [](const ::testing::TestParamInfo<LosslessCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "u8.wav" becomes "u8_wav". The names must also be unique,
                             // so two cases in this list can't share a file name.
                             std::string name = info.param.file;
                             for (char& ch : name)
                                 if (ch == '.')
                                     ch = '_';
                             return name;
                         });

struct LossyCase
{
    const char* file;
    int rate;
    int channels;
};

void PrintTo(const LossyCase& c, std::ostream* os)
{
    *os << c.file << " " << c.rate << " Hz " << c.channels << " ch";
}

class LossyDecoding : public ::testing::TestWithParam<LossyCase>
{ };

// Lossy codecs change the samples and may pad the ends, so the checks are
// on the shape: channels, rate, about the right length and loudness.
TEST_P(LossyDecoding, GivesChannelsRateLengthAndLevelOfTheSource)
{
    const LossyCase& c = GetParam();
    SampleDirectory dir;
    SoxSample sample;
    sample.seconds = 1.0;
    sample.rate = c.rate;
    sample.channels = c.channels;
    // Different tones left and right, so that swapped or mixed channels can be told apart below;
    // loudness alone would be the same for both.
    sample.synth = c.channels == 1 ? "sine 440" : "sine 440 sine 660";
    const std::string path = dir.make(c.file, sample);
    ASSERT_FALSE(path.empty());

    DecodedAudio audio;
    ASSERT_EQ(decodeFile(path.c_str(), audio), DecodeStatus::Ok);
    EXPECT_EQ(audio.channels, c.channels);
    EXPECT_EQ(audio.sampleRate, c.rate);
    const double frames = static_cast<double>(audio.frames.size()) / c.channels;
    // Five percent leaves room for codec padding: at 44100 Hz the decode may be up to 2205 frames
    // longer or shorter than the source.
    EXPECT_NEAR(frames, c.rate, c.rate * 0.05);
    for (int channel = 0; channel < c.channels; ++channel)
        EXPECT_NEAR(rms(audio, channel), 0.5 / std::sqrt(2.0), 0.05) << "channel " << channel;
    if (c.channels == 2) {
        EXPECT_NEAR(amplitudeAt(audio, 0, 440), 0.5, 0.05);
        EXPECT_NEAR(amplitudeAt(audio, 1, 660), 0.5, 0.05);
        // Crosstalk check: at most 4 percent of the right channel's tone may turn up on the left.
        EXPECT_LT(amplitudeAt(audio, 0, 660), 0.02);
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, LossyDecoding,
                         ::testing::Values(LossyCase{"vorbis.ogg", 44100, 2}, LossyCase{"mono.ogg", 22050, 1},
                                           LossyCase{"stereo.opus", 48000, 2}, LossyCase{"mono.opus", 48000, 1},
                                           LossyCase{"stereo.mp3", 44100, 2}, LossyCase{"mono.mp3", 22050, 1}),
                         [](const ::testing::TestParamInfo<LossyCase>& info) {
                             std::string name = info.param.file;
                             for (char& ch : name)
                                 if (ch == '.')
                                     ch = '_';
                             return name;
                         });

// Each channel of a 5.1 file carries a tone of its own; the stereo result
// must hold every tone on the expected side at the expected level.
struct DownmixCase
{
    // Besides naming the file, this decides the margin, which is wider for ".ogg", and its
    // extension becomes the test's name.
    const char* file;
    // Tone of each channel position in the file's own channel order.
    const char* synth;
};

void PrintTo(const DownmixCase& c, std::ostream* os)
{
    *os << c.file;
}

class SurroundDownmix : public ::testing::TestWithParam<DownmixCase>
{ };

TEST_P(SurroundDownmix, FoldsFiveOneIntoStereoBySpeakerPosition)
{
    SampleDirectory dir;
    SoxSample sample;
    sample.seconds = 1.0;
    sample.rate = 48000;
    sample.channels = 6;
    sample.synth = GetParam().synth;
    const std::string path = dir.make(GetParam().file, sample);
    ASSERT_FALSE(path.empty());

    DecodedAudio audio;
    ASSERT_EQ(decodeFile(path.c_str(), audio), DecodeStatus::Ok);
    ASSERT_EQ(audio.channels, 2);
    // Exact for every container, Ogg included, unlike the five percent allowed in the lossy test.
    ASSERT_EQ(audio.frames.size(), size_t{48000 * 2});

    // Front left 300, front right 500, centre 700, LFE 900, rear left
    // 1100, rear right 1300 Hz, all at 0.5: each side sums 1 + 0.707 + 0.707.
    const double scale = 0.5 / (1.0 + 2.0 * std::sqrt(0.5));
    const double lossyMargin = std::string(GetParam().file).find(".ogg") != std::string::npos ? 0.03 : 0.002;
    // The gains left and right are those before scaling: 1 for a front speaker on its own side,
    // sqrt(0.5) for the centre and the rears, 0 where the tone must be absent.
    struct Tone
    {
        double frequency;
        double left;
        double right;
    };
    // With scale at about 0.207, a gain of 1 expects that amplitude and sqrt(0.5) expects about
    // 0.146. The scale keeps the sum of a side's three tones within 0.5, the level of one source
    // channel. The 900 Hz row requires the LFE to be left out of both sides.
    const Tone tones[] = {{300, 1, 0},
                          {500, 0, 1},
                          {700, std::sqrt(0.5), std::sqrt(0.5)},
                          {900, 0, 0},
                          {1100, std::sqrt(0.5), 0},
                          {1300, 0, std::sqrt(0.5)}};
    // All the tones are whole numbers of hertz and the result lasts exactly one second, so each
    // fits whole periods and does not leak into the measurement of another.
    for (const Tone& tone : tones) {
        EXPECT_NEAR(amplitudeAt(audio, 0, tone.frequency), tone.left * scale, lossyMargin)
            << tone.frequency << " Hz left";
        EXPECT_NEAR(amplitudeAt(audio, 1, tone.frequency), tone.right * scale, lossyMargin)
            << tone.frequency << " Hz right";
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, SurroundDownmix,
                         ::testing::Values(
                             // WAVE_FORMAT_EXTENSIBLE with a channel mask
                             DownmixCase{"surround.wav", "sine 300 sine 500 sine 700 sine 900 sine 1100 sine 1300"},
                             // no map: the FLAC order, which is the WAV order
                             DownmixCase{"surround.flac", "sine 300 sine 500 sine 700 sine 900 sine 1100 sine 1300"},
                             // no map: Vorbis orders 5.1 as L C R RL RR LFE
                             DownmixCase{"surround.ogg", "sine 300 sine 700 sine 500 sine 1100 sine 1300 sine 900"}),
                         [](const ::testing::TestParamInfo<DownmixCase>& info) {
                             // Only the extension is kept, "surround.wav" giving "wav", so each
                             // case needs a different one. A name without a dot would come back
                             // whole, since npos + 1 wraps to 0.
                             std::string name = info.param.file;
                             return name.substr(name.find('.') + 1);
                         });

// The cases draw the line between the causes: NotFound when the path leads to no regular file,
// Format when the content is no sound file at all, Broken when a sound file was begun but is
// damaged or cut short.
TEST(DecoderErrors, TellMissingForeignAndBrokenFilesApart)
{
    SampleDirectory dir;
    SoxSample sample;
    sample.seconds = 1.0;
    const std::string wav = dir.make("whole.wav", sample);
    const std::string flac = dir.make("whole.flac", sample);
    ASSERT_FALSE(wav.empty());
    ASSERT_FALSE(flac.empty());
    const long long wavSize = SampleDirectory::fileSize(wav);
    const long long flacSize = SampleDirectory::fileSize(flac);

    struct Case
    {
        const char* what;
        std::string path;
        DecodeStatus expected;
    };
    // The files are written while this table is initialised, all into one directory, so their
    // names must differ. The last case keeps all wavSize bytes, so only its name is unusual. In
    // that name a hex digit typed directly after a \x escape would be read as part of the escape.
    const Case cases[] = {
        {"no such file", dir.path() + "/missing.wav", DecodeStatus::NotFound},
        {"a directory", dir.path(), DecodeStatus::NotFound},
        {"empty path", "", DecodeStatus::NotFound},
        {"text named .wav", dir.writeFile("notes.wav", "these are not samples\n"), DecodeStatus::Format},
        {"empty .wav", dir.writeFile("empty.wav", ""), DecodeStatus::Format},
        {"WAV data chunk cut in half", dir.truncatedCopy(wav, "half.wav", wavSize / 2), DecodeStatus::Broken},
        {"WAV cut one byte short", dir.truncatedCopy(wav, "short.wav", wavSize - 1), DecodeStatus::Broken},
        {"WAV cut right after its header", dir.truncatedCopy(wav, "header.wav", 44), DecodeStatus::Broken},
        {"WAV cut inside its header", dir.truncatedCopy(wav, "inheader.wav", 30), DecodeStatus::Broken},
        {"FLAC cut in half", dir.truncatedCopy(flac, "half.flac", flacSize / 2), DecodeStatus::Broken},
        {"UTF-8 name", dir.truncatedCopy(wav, "Kl\xc3\xa4nge \xe2\x99\xab.wav", wavSize), DecodeStatus::Ok},
    };
    for (const Case& c : cases) {
        DecodedAudio audio;
        EXPECT_EQ(decodeFile(c.path.c_str(), audio), c.expected) << c.what;
    }
}

// A kit is decoded on several threads at once. Each file must still decode
// to what it is, whatever the files opened beside it do: a failed open that
// closed another thread's file, or an error read from another thread's
// open, showed here as whole files refused and broken ones decoded.
TEST(DecoderErrors, KeepTheirCauseWhileOtherFilesOpenOnOtherThreads)
{
    SampleDirectory dir;
    SoxSample sample;
    // Very short, so that 1800 decodes in all stay quick and most of the time goes into opening
    // files, where the threads can disturb each other.
    sample.seconds = 0.01;
    const std::string good = dir.make("good.wav", sample);
    ASSERT_FALSE(good.empty());
    const std::string foreign = dir.writeFile("notes.wav", "these are not samples\n");
    const std::string cut = dir.truncatedCopy(good, "inheader.wav", 30);

    // Returns a count of mismatches, so a thread that goes wrong gives one failure with a number
    // and not up to 300 messages.
    const auto decodeMany = [](const std::string& path, DecodeStatus expected) {
        int wrong = 0;
        for (int i = 0; i < 300; ++i) {
            DecodedAudio audio;
            if (decodeFile(path.c_str(), audio) != expected)
                ++wrong;
        }
        return wrong;
    };
    // The futures must be kept: one returned by std::async waits for its thread when destroyed, so
    // dropping them would run the decodes one after another.
    std::vector<std::future<int>> runs;
    for (int t = 0; t < 2; ++t) {
        runs.push_back(std::async(std::launch::async, decodeMany, good, DecodeStatus::Ok));
        runs.push_back(std::async(std::launch::async, decodeMany, foreign, DecodeStatus::Format));
        runs.push_back(std::async(std::launch::async, decodeMany, cut, DecodeStatus::Broken));
    }
    // In the order the runs are pushed above, three per round, so that i % 3 finds the label: run
    // 4 is the second round's text file.
    const char* what[] = {"whole file", "text named .wav", "WAV cut inside its header"};
    for (std::size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ(runs[i].get(), 0) << what[i % 3] << " decoded to another status";
}

// A PCM WAV header as a hostile or careless writer may leave it: any channel
// count, rate and data length. The file is then extended to `fileBytes` with
// ftruncate, which leaves a hole: a file that claims gigabytes takes no room.
std::string writeWav(const SampleDirectory& dir, const std::string& name, int channels, std::uint32_t rate, int bits,
                     std::uint32_t dataBytes, long long fileBytes)
{
    // Low byte first, as RIFF wants it: 0x7FFFFFF0 is written as F0 FF FF 7F.
    auto put32 = [](std::string& s, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto put16 = [](std::string& s, std::uint32_t v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>((v >> 8) & 0xFF);
    };
    const std::uint32_t blockAlign = static_cast<std::uint32_t>(channels * bits / 8);
    std::string h = "RIFF";
    // The RIFF size leaves out its own 8 bytes of id and length, so it is the 44-byte header less
    // 8, plus the data.
    put32(h, 36 + dataBytes);
    h += "WAVEfmt ";
    put32(h, 16);
    put16(h, 1);
    put16(h, static_cast<std::uint32_t>(channels));
    put32(h, rate);
    // Unsigned arithmetic, so even the largest rate used below fits: 0x7FFFFFFF times 2 bytes is
    // 0xFFFFFFFE.
    put32(h, rate * blockAlign);
    put16(h, blockAlign);
    put16(h, static_cast<std::uint32_t>(bits));
    h += "data";
    put32(h, dataBytes);
    const std::string path = dir.path() + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return std::string();
    std::fwrite(h.data(), 1, h.size(), file);
    std::fclose(file);
    if (fileBytes > static_cast<long long>(h.size()) && ::truncate(path.c_str(), fileBytes) != 0)
        return std::string();
    return path;
}

TEST(HostileFiles, AreRefusedOrDecodedWithoutHangingOrTakingTheMemory)
{
    SampleDirectory dir;
    // Length of the header writeWav() builds: 12 bytes of RIFF, 24 of format chunk and 8 of data
    // chunk head. Each case passes this plus its data length as the file size, so no file is
    // shorter than it claims and none can be refused merely as cut off.
    const long long header = 44;
    struct Case
    {
        const char* what;
        std::string path;
        DecodeStatus expected;
    };
    // The case just over the limit holds 2^30 + 4 bytes of 32-bit mono, which take the same room
    // as floats, one sample past 2^30 bytes. The 255-channel file has 100 frames of 510 bytes.
    const Case cases[] = {
        // 2 GiB of 16-bit stereo would be 4 GiB of floats.
        {"sparse 2 GiB WAV", writeWav(dir, "huge.wav", 2, 48000, 16, 0x7FFFFFF0u, header + 0x7FFFFFF0LL),
         DecodeStatus::Memory},
        {"just over the limit", writeWav(dir, "over.wav", 1, 48000, 32, (1u << 30) + 4, header + (1LL << 30) + 4),
         DecodeStatus::Memory},
        {"zero channels", writeWav(dir, "nochannels.wav", 0, 48000, 16, 4000, header + 4000), DecodeStatus::Broken},
        {"zero rate", writeWav(dir, "norate.wav", 1, 0, 16, 4000, header + 4000), DecodeStatus::Broken},
        {"zero-length data", writeWav(dir, "nodata.wav", 2, 44100, 16, 0, header), DecodeStatus::Ok},
        {"255 channels", writeWav(dir, "wide.wav", 255, 8000, 16, 255 * 2 * 100, header + 255 * 2 * 100),
         DecodeStatus::Ok},
        {"absurd rate", writeWav(dir, "fast.wav", 1, 0x7FFFFFFFu, 16, 2000, header + 2000), DecodeStatus::Ok},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.path.empty()) << c.what;
        DecodedAudio audio;
        EXPECT_EQ(decodeFile(c.path.c_str(), audio), c.expected) << c.what;
        // Checked for refused files as well, so a failed decode may not leave an oversized buffer
        // behind either.
        EXPECT_LE(static_cast<long long>(audio.frames.size() * sizeof(float)), fmodex::kMaxDecodedBytes) << c.what;
        if (c.expected == DecodeStatus::Ok) {
            EXPECT_TRUE(audio.channels == 1 || audio.channels == 2) << c.what;
        }
    }
}

// A FIFO would block the open until some writer came; a device may never end.
TEST(HostileFiles, FifosAndDevicesAreNotFilesAndAreNeverOpened)
{
    SampleDirectory dir;
    const std::string fifo = dir.path() + "/pipe.wav";
    // Must succeed, or the path would simply be missing and NotFound would prove nothing about
    // FIFOs.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir.path() + "/link.wav";
    ASSERT_EQ(::symlink(fifo.c_str(), link.c_str()), 0);

    // The explicit std::string keeps all four elements of one type, which the braced list needs.
    for (const std::string& path : {fifo, link, std::string("/dev/zero"), std::string("/dev/null")}) {
        // Decoding on another thread lets the test notice a blocked open. The launch policy
        // matters: a deferred task would never report ready and would be taken for a blocked one.
        auto decoding = std::async(std::launch::async, [path] {
            DecodedAudio audio;
            return decodeFile(path.c_str(), audio);
        });
        // The future's destructor waits for its thread, so a stuck open can't just be abandoned.
        // O_NONBLOCK makes the open for writing fail when nothing is reading the FIFO, as when a
        // device is what blocked, hence the test of writer before closing it.
        if (decoding.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Give the stuck open its writer so the test can end and report.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            decoding.wait();
            if (writer >= 0)
                ::close(writer);
            ADD_FAILURE() << path << " blocked the decoder";
            continue;
        }
        EXPECT_EQ(decoding.get(), DecodeStatus::NotFound) << path;
    }
}

} // namespace
