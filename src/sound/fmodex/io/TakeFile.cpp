#include "TakeFile.h"

#include <sndfile.h>

#include <cerrno>
#include <cstring>

namespace fmodex {

bool TakeFile::open(const std::string& path, TakeFormat format, int sampleRate)
{
    close();
    frames_ = 0;
    error_.clear();
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    // FLAC holds integers: 24 bits keep the mix far below audibility of the
    // rounding. WAV keeps the mixer's own floats, bit for bit.
    info.format = format == TakeFormat::Flac ? (SF_FORMAT_FLAC | SF_FORMAT_PCM_24) : (SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    errno = 0;
    file_ = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file_) {
        // libsndfile's text for a file it cannot create says little; the
        // system's reason (permission, no such folder, full disk) says more.
        error_ = errno != 0 ? std::strerror(errno) : sf_strerror(nullptr);
        return false;
    }
    // The limiter keeps the mix within full scale, but a float of exactly
    // 1.0 must not wrap around in the integer format.
    sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return true;
}

bool TakeFile::write(const float* frames, int count)
{
    if (!file_)
        return false;
    errno = 0;
    const sf_count_t written = sf_writef_float(file_, frames, count);
    if (written > 0)
        frames_ += static_cast<std::uint64_t>(written);
    if (written == count)
        return true;
    error_ = errno != 0 ? std::strerror(errno) : sf_strerror(file_);
    close();
    return false;
}

void TakeFile::close() noexcept
{
    if (file_)
        sf_close(file_);
    file_ = nullptr;
}

} // namespace fmodex
