#include "Decoder.h"

#include "DataChunkCheck.h"
#include "StereoDownmix.h"

#include <sndfile.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fmodex {

namespace {

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd)
        : fd_(fd)
    { }
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

struct SndfileCloser
{
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

// libsndfile keeps the reason of the last failed open in one variable for the
// whole process: an open and the reading of its error are made under this
// lock, one thread at a time (decodeFile says more).
std::mutex& openMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Any other failed open means libsndfile knows the container but the file is
// broken: a header cut short, a codec stream that fails, a chunk it cannot
// make sense of. Only "not audio at all" and "an encoding we cannot decode"
// count as a format problem.
DecodeStatus openFailure(int sndfileError)
{
    switch (sndfileError) {
    case SF_ERR_UNRECOGNISED_FORMAT:
    case SF_ERR_UNSUPPORTED_ENCODING:
        return DecodeStatus::Format;
    default:
        return DecodeStatus::Broken;
    }
}

// Whether the header's length is exact, so a shorter decode means the file
// breaks off. Ogg Opus reports no length at all; for MPEG the length is the
// decoder's estimate from the Xing header or from size and bit rate, which
// a tag at the end of a whole file can already push past the real length.
bool lengthKnown(const SF_INFO& info)
{
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG)
        return false;
    return info.frames >= 0 && info.frames != SF_COUNT_MAX;
}

} // namespace

DecodeStatus decodeFile(const char* utf8Path, DecodedAudio& out, const std::atomic<bool>* cancel)
{
    if (!utf8Path || !*utf8Path)
        return DecodeStatus::NotFound;

    // Only regular files are samples. Opening a FIFO waits for a writer and a
    // device may never end, so anything else is turned away before the open;
    // O_NONBLOCK and the second look through the descriptor cover a file that
    // is swapped for a FIFO in between. The path goes to the kernel as it is:
    // file names are UTF-8 bytes here.
    struct stat status;
    if (::stat(utf8Path, &status) != 0 || !S_ISREG(status.st_mode))
        return DecodeStatus::NotFound;
    FileDescriptor fd(::open(utf8Path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0)
        return DecodeStatus::NotFound;
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return DecodeStatus::NotFound;

    // libsndfile quietly shortens a WAV or AIFF whose data chunk runs past the
    // end of the file, so a copy cut off in the middle would play as if whole.
    if (dataChunkCutShort(fd.get(), static_cast<long long>(status.st_size)))
        return DecodeStatus::Broken;

    SF_INFO info{};
    SndfileHandle file;
    {
        // Why an open failed is kept in one variable for the whole process,
        // which every open, failed or not, writes. A kit is decoded on several
        // threads at once, so an open and the reading of its error must not
        // interleave with another open; decoding itself runs side by side.
        const std::lock_guard<std::mutex> opening(openMutex());
        // libsndfile gets a descriptor of its own to close. Asked to leave
        // ours open, it still closes it when the open fails; ours would then
        // be closed twice, and on another thread the second close can hit a
        // file just opened under the same number, which then reads as
        // another pad's sample.
        const int own = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0);
        if (own < 0)
            return DecodeStatus::NotFound;
        file.reset(sf_open_fd(own, SFM_READ, &info, SF_TRUE));
        if (!file)
            return openFailure(sf_error(nullptr));
    }
    if (info.channels <= 0 || info.samplerate <= 0)
        return DecodeStatus::Format;

    const StereoDownmix downmix(file.get(), info);
    const int outChannels = downmix.outputChannels();
    // Refused from the header, before anything is allocated: a sparse file can
    // claim gigabytes of samples without taking any room on the disk.
    const long long maxValues = kMaxDecodedBytes / static_cast<long long>(sizeof(float));
    if (info.frames > 0 && info.frames != SF_COUNT_MAX && info.frames > maxValues / outChannels)
        return DecodeStatus::Memory;

    try {
        std::vector<float> frames;
        if (info.frames > 0 && info.frames != SF_COUNT_MAX) {
            // A header may claim any length; reserve no more than ten minutes,
            // and no more frames than the file has bytes (which PCM cannot
            // exceed), and let the vector grow if the file really is longer.
            // A tiny file with a big claim so costs nothing.
            const long long cap = std::min<long long>(600LL * info.samplerate, status.st_size);
            frames.reserve(static_cast<size_t>(std::min<long long>(info.frames, cap)) * outChannels);
        }

        constexpr sf_count_t chunkFrames = 16384;
        std::vector<float> chunk(static_cast<size_t>(chunkFrames) * info.channels);
        long long framesRead = 0;
        for (;;) {
            if (cancel && cancel->load(std::memory_order_relaxed))
                return DecodeStatus::Broken;
            const sf_count_t got = sf_readf_float(file.get(), chunk.data(), chunkFrames);
            if (got <= 0)
                break;
            const size_t start = frames.size();
            // Formats whose length is only estimated are held to the same limit.
            if (static_cast<long long>(start) + static_cast<long long>(got) * outChannels > maxValues)
                return DecodeStatus::Memory;
            frames.resize(start + static_cast<size_t>(got) * outChannels);
            downmix.apply(chunk.data(), frames.data() + start, static_cast<int>(got));
            framesRead += got;
        }

        if (sf_error(file.get()) != SF_ERR_NO_ERROR)
            return DecodeStatus::Broken;
        // A FLAC stream that breaks off simply ends early.
        if (lengthKnown(info) && framesRead < info.frames)
            return DecodeStatus::Broken;

        out.channels = outChannels;
        out.sampleRate = info.samplerate;
        out.frames = std::move(frames);
    } catch (const std::bad_alloc&) {
        return DecodeStatus::Memory;
    }
    return DecodeStatus::Ok;
}

} // namespace fmodex
