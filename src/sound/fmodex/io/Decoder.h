#pragma once

#include "fmod.h"

#include <vector>

namespace fmodex {

struct DecodedAudio
{
    int channels = 0;          // 1 or 2 (more are mixed down to stereo)
    int sampleRate = 0;        // the file's own rate in hertz
    std::vector<float> frames; // interleaved, channels values per frame
};

// The most memory one decoded sample may take (its float frames). Longer
// samples are refused: at 48 kHz stereo this is about 46 minutes, and one
// hostile header must not be able to take the machine's memory.
constexpr long long kMaxDecodedBytes = 1LL << 30;

// Decodes a whole file into memory. Returns FMOD_OK, FMOD_ERR_FILE_NOTFOUND
// (no such file, or not a regular file: FIFOs and devices are never opened),
// FMOD_ERR_FORMAT (not audio, or a format we cannot read), FMOD_ERR_FILE_BAD
// (the file breaks off while decoding) or FMOD_ERR_MEMORY (it would decode to
// more than kMaxDecodedBytes, or memory ran out).
FMOD_RESULT decodeFile(const char* utf8Path, DecodedAudio& out);

} // namespace fmodex
