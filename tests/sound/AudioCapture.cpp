#include "AudioCapture.h"

#include "JackAudioCapture.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

class DiskCapture final : public AudioCapture
{
public:
    explicit DiskCapture(std::string path)
        : path_(std::move(path))
    { }

    size_t frames() const override
    {
        struct stat info;
        if (stat(path_.c_str(), &info) != 0)
            return 0;
        // Until sound has shown the format, counting as floats errs low, which
        // only makes a search for what follows start earlier.
        return static_cast<size_t>(info.st_size) / (floats_ ? 8 : 4);
    }

    StereoAudio take() const override
    {
        const std::string bytes = read();
        floats_ = bytesAsFloats(bytes);
        StereoAudio audio;
        if (floats_) {
            const size_t count = bytes.size() / 8;
            audio.left.resize(count);
            audio.right.resize(count);
            for (size_t i = 0; i < count; ++i) {
                std::memcpy(&audio.left[i], bytes.data() + 8 * i, 4);
                std::memcpy(&audio.right[i], bytes.data() + 8 * i + 4, 4);
            }
        } else {
            const size_t count = bytes.size() / 4;
            audio.left.resize(count);
            audio.right.resize(count);
            for (size_t i = 0; i < count; ++i) {
                int16_t l, r;
                std::memcpy(&l, bytes.data() + 4 * i, 2);
                std::memcpy(&r, bytes.data() + 4 * i + 2, 2);
                audio.left[i] = l / 32768.0f;
                audio.right[i] = r / 32768.0f;
            }
        }
        return audio;
    }

private:
    std::string read() const
    {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Silence reads the same in every format. Sound written as 16-bit pairs
    // read as floats gives values far outside the audio range (or tiny
    // denormals), so floats are taken when every value is finite, in range,
    // and not denormal.
    static bool bytesAsFloats(const std::string& bytes)
    {
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            float v;
            std::memcpy(&v, bytes.data() + i, 4);
            if (v == 0.0f)
                continue;
            if (!std::isnormal(v) || std::fabs(v) > 4.0f)
                return false;
        }
        return true;
    }

    std::string path_;
    mutable bool floats_ = true;
};

// Keeps all that the shared JACK capture client has recorded, since that one
// hands out only what came after its last take().
class JackCapture final : public AudioCapture
{
public:
    bool open(const std::string& leftPort, const std::string& rightPort)
    {
        return client_.active() && client_.connectFrom(leftPort, rightPort);
    }

    ~JackCapture() override = default;

    size_t frames() const override
    {
        collect();
        return heard_.frames();
    }

    StereoAudio take() const override
    {
        collect();
        return heard_;
    }

    size_t glitches() const override { return client_.xruns() + client_.missedFrames(); }

private:
    void collect() const
    {
        const std::vector<float> interleaved = client_.take();
        for (size_t i = 0; i + 1 < interleaved.size(); i += 2) {
            heard_.left.push_back(interleaved[i]);
            heard_.right.push_back(interleaved[i + 1]);
        }
    }

    mutable JackAudioCapture client_{1 << 20, "sound-capture"};
    mutable StereoAudio heard_;
};

} // namespace

std::unique_ptr<AudioCapture> makeDiskCapture(const std::string& path)
{
    return std::make_unique<DiskCapture>(path);
}

std::unique_ptr<AudioCapture> makeJackCapture(const std::string& leftPort, const std::string& rightPort)
{
    auto capture = std::make_unique<JackCapture>();
    if (!capture->open(leftPort, rightPort))
        return nullptr;
    return capture;
}
