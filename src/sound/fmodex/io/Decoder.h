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

// Decodes a whole file into memory. Returns FMOD_OK, FMOD_ERR_FILE_NOTFOUND
// (no such file), FMOD_ERR_FORMAT (not audio, or a format we cannot read) or
// FMOD_ERR_FILE_BAD (the file breaks off while decoding).
FMOD_RESULT decodeFile(const char* utf8Path, DecodedAudio& out);

} // namespace fmodex
