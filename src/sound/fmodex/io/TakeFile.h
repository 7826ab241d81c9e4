#pragma once

#include <cstdint>
#include <string>

typedef struct sf_private_tag SNDFILE;

namespace fmodex {

enum class TakeFormat { Flac, Wav };

// One recording on disk: interleaved float stereo frames in, FLAC (24-bit)
// or WAV (32-bit float) out. Whatever was written before close() or a failed
// write is a complete, valid file.
class TakeFile
{
public:
    TakeFile() = default;
    ~TakeFile() { close(); }

    TakeFile(const TakeFile&) = delete;
    TakeFile& operator=(const TakeFile&) = delete;

    // False with the reason in error() when the file cannot be made.
    bool open(const std::string& path, TakeFormat format, int sampleRate);
    // False when not every frame reached the file (a full disk): the file is
    // then closed at once, with what it held before.
    bool write(const float* frames, int count);
    void close() noexcept;

    bool isOpen() const noexcept { return file_ != nullptr; }
    std::uint64_t frames() const noexcept { return frames_; }
    const std::string& error() const noexcept { return error_; }

private:
    SNDFILE* file_ = nullptr;
    std::uint64_t frames_ = 0;
    std::string error_;
};

} // namespace fmodex
