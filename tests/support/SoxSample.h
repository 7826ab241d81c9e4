#pragma once

#include <string>
#include <vector>

// What sox should synthesise. `synth` holds the arguments of sox's synth
// effect after the length, one "type frequency" pair per channel or one for
// all of them ("sine 440", "sawtooth 2", "whitenoise",
// "sine 300 sine 500 sine 700 ..."); `effects` follow it ("vol 0.5").
struct SoxSample
{
    std::string synth = "sine 440";
    double seconds = 0.5;
    int rate = 44100;
    int channels = 1;
    int bits = 16;                           // ignored by the lossy formats
    std::string encoding = "signed-integer"; // or "unsigned-integer", "floating-point"
    std::string effects = "vol 0.5";
};

// A temporary directory of test samples, removed with everything in it when
// the object goes. The file name's extension chooses the format: wav, aiff,
// flac and ogg (Vorbis) are written by sox; mp3 and opus, which this sox
// cannot write, are encoded by libsndfile from a float WAV that sox made.
class SampleDirectory
{
public:
    SampleDirectory();
    ~SampleDirectory();

    SampleDirectory(const SampleDirectory&) = delete;
    SampleDirectory& operator=(const SampleDirectory&) = delete;

    const std::string& path() const { return path_; }

    // The full path of the new file, or an empty string when making it failed.
    std::string make(const std::string& name, const SoxSample& sample) const;
    // A file holding `content` as it is (for files that are no audio).
    std::string writeFile(const std::string& name, const std::string& content) const;
    // A copy of `source` that keeps only the first `bytes` bytes.
    std::string truncatedCopy(const std::string& source, const std::string& name, long long bytes) const;

    static long long fileSize(const std::string& path);

private:
    std::string path_;
};

// Runs a program with its arguments (no shell) and returns its exit status,
// or -1 when it could not run.
int runProgram(const std::vector<std::string>& arguments);
