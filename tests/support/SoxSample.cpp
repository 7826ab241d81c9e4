/*
 * Makes sound files for tests by running sox in a temporary directory that goes with its object.
 * make() builds a single sox command; for mp3 and opus sox writes a WAV file first, which
 * encodeWithSndfile then turns into the target. Other methods write given content or a shortened
 * copy. A sample that could not be made comes back as an empty path, so callers have to check the
 * result.
 */
#include "SoxSample.h"

#include "ChildProcess.h"

#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::vector<std::string> words(const std::string& text)
{
    // The text is split at whitespace only and quotes have no meaning, so a single argument cannot
    // contain a space.
    std::istringstream in(text);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

std::string extensionOf(const std::string& name)
{
    // Only the part after the last dot counts, so a.b.ogg gives ogg. The case is kept, so MP3 does
    // not match the mp3 that make() looks for.
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// Lets unique_ptr close the handles on every way out of encodeWithSndfile, so the written file is
// closed before make() returns its path.
struct SndfileCloser
{
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using Sndfile = std::unique_ptr<SNDFILE, SndfileCloser>;

bool encodeWithSndfile(const std::string& source, const std::string& target, int format)
{
    SF_INFO in{};
    Sndfile reader(sf_open(source.c_str(), SFM_READ, &in));
    if (!reader)
        return false;
    SF_INFO out{};
    out.channels = in.channels;
    out.samplerate = in.samplerate;
    out.format = format;
    Sndfile writer(sf_open(target.c_str(), SFM_WRITE, &out));
    if (!writer)
        return false;
    // The sf_readf and sf_writef calls count frames, not single values: 4096 stereo frames need
    // 8192 floats.
    std::vector<float> buffer(4096 * static_cast<size_t>(in.channels));
    sf_count_t got;
    while ((got = sf_readf_float(reader.get(), buffer.data(), 4096)) > 0)
        if (sf_writef_float(writer.get(), buffer.data(), got) != got)
            return false;
    return true;
}

} // namespace

int runProgram(const std::vector<std::string>& arguments)
{
    try {
        // sox on a long sample may take a while on a busy machine; only a
        // hang should end it.
        const ProcessResult result = runProcess(arguments, std::chrono::minutes(10));
        if (result.exitStatus != 0)
            std::cerr << arguments.front() << ": " << result.err;
        return result.exitStatus;
    } catch (const std::exception& error) {
        // An exception becomes -1, so callers only compare with 0. It also must not get out here
        // because the destructor of SampleDirectory runs rm through this function.
        std::cerr << error.what() << '\n';
        return -1;
    }
}

SampleDirectory::SampleDirectory()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tambrix-samples-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real name only after it
    // succeeds. On failure path_ stays empty, and the destructor then removes nothing.
    if (mkdtemp(pattern.data()))
        path_ = pattern;
}

SampleDirectory::~SampleDirectory()
{
    if (!path_.empty())
        runProgram({"rm", "-rf", "--", path_});
}

std::string SampleDirectory::make(const std::string& name, const SoxSample& sample) const
{
    const std::string target = path_ + "/" + name;
    const std::string extension = extensionOf(name);
    const bool viaSndfile = extension == "mp3" || extension == "opus";
    const bool lossy = viaSndfile || extension == "ogg";
    const std::string soxTarget = viaSndfile ? target + ".source.wav" : target;

    std::ostringstream length;
    length << sample.seconds;
    // The input side gets rate and channels, so sox synthesises at the
    // file's own rate and inserts no rate conversion; no dither, so values
    // stay what the signal says.
    std::vector<std::string> arguments = {
        "sox", "-V1", "-D", "-r", std::to_string(sample.rate), "-c", std::to_string(sample.channels), "-n"};
    // The floating-point WAV spares the signal a rounding to integers before the lossy encoder
    // gets it. For ogg neither branch applies, so the sample's bits and encoding count only for
    // the remaining extensions.
    if (viaSndfile) {
        arguments.insert(arguments.end(), {"-b", "32", "-e", "floating-point"});
    } else if (!lossy) {
        arguments.insert(arguments.end(), {"-b", std::to_string(sample.bits), "-e", sample.encoding});
    }
    arguments.push_back(soxTarget);
    arguments.push_back("synth");
    arguments.push_back(length.str());
    // The order matters: the synth words belong to the synth effect and its length, and sox
    // applies the effects after it in the order given.
    for (const std::string& word : words(sample.synth))
        arguments.push_back(word);
    for (const std::string& word : words(sample.effects))
        arguments.push_back(word);

    if (runProgram(arguments) != 0)
        return {};
    if (viaSndfile) {
        const int format =
            extension == "mp3" ? (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III) : (SF_FORMAT_OGG | SF_FORMAT_OPUS);
        const bool encoded = encodeWithSndfile(soxTarget, target, format);
        // The WAV file is only a step on the way and goes whether or not the encoding worked.
        std::remove(soxTarget.c_str());
        if (!encoded)
            return {};
    }
    return target;
}

std::string SampleDirectory::writeFile(const std::string& name, const std::string& content) const
{
    const std::string target = path_ + "/" + name;
    std::ofstream out(target, std::ios::binary);
    out << content;
    return out ? target : std::string();
}

std::string SampleDirectory::truncatedCopy(const std::string& source, const std::string& name, long long bytes) const
{
    std::ifstream in(source, std::ios::binary);
    std::string content(static_cast<size_t>(bytes), '\0');
    // The read fails when the source has fewer than the wanted bytes, so the caller gets an empty
    // path and not a copy of another length.
    if (!in.read(content.data(), bytes))
        return {};
    return writeFile(name, content);
}

long long SampleDirectory::fileSize(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}
