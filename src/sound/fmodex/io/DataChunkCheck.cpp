/*
 * Walks the chunk headers of a WAV or AIFF file up to the sound data chunk, then compares its
 * declared size with the bytes left. A failed read or an unfamiliar container gives false.
 */
#include "DataChunkCheck.h"

#include <cstdint>
#include <cstring>

#include <unistd.h>

namespace fmodex {

namespace {

uint32_t readU32(const unsigned char* p, bool bigEndian)
{
    if (bigEndian)
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[0]);
}

// A short read counts as failure, so callers never parse a half-filled buffer.
bool readAt(int fd, long long offset, unsigned char* buffer, size_t size)
{
    return ::pread(fd, buffer, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

} // namespace

bool dataChunkCutShort(int fd, long long fileSize)
{
    unsigned char header[12];
    if (!readAt(fd, 0, header, sizeof header))
        return false;

    const char* dataId;
    bool bigEndian;
    if ((std::memcmp(header, "RIFF", 4) == 0 || std::memcmp(header, "RIFX", 4) == 0) &&
        std::memcmp(header + 8, "WAVE", 4) == 0) {
        dataId = "data";
        bigEndian = header[3] == 'X';
    } else if (std::memcmp(header, "FORM", 4) == 0 &&
               (std::memcmp(header + 8, "AIFF", 4) == 0 || std::memcmp(header + 8, "AIFC", 4) == 0)) {
        dataId = "SSND";
        bigEndian = true;
    } else {
        return false;
    }

    // Chunks are padded to an even length in both containers. A header cut
    // before the data chunk is left to libsndfile, which refuses to open it.
    long long position = 12;
    // The cap bounds the reads that a file of countless tiny chunks can cause.
    for (int chunks = 0; chunks < 4096 && position + 8 <= fileSize; ++chunks) {
        unsigned char chunk[8];
        if (!readAt(fd, position, chunk, sizeof chunk))
            return false;
        const uint32_t size = readU32(chunk + 4, bigEndian);
        const long long body = position + 8;
        if (std::memcmp(chunk, dataId, 4) == 0) {
            if (size == 0 || size == 0xFFFFFFFFu)
                return false;
            // With the body at 44 in a 1000-byte file, 956 passes and 957 is cut short; a missing
            // pad byte does not count.
            return static_cast<long long>(size) > fileSize - body;
        }
        // A chunk of size 5 at 12 has its body at 20 and the next header at 26.
        position = body + size + (size & 1u);
    }
    return false;
}

} // namespace fmodex
