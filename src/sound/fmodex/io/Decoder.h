#pragma once

#include "DecodeStatus.h"

#include <atomic>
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

// Decodes a whole file into memory. Returns Ok, NotFound (no such file, or
// not a regular file: FIFOs and devices are never opened), Format (not audio,
// or a format we cannot read), Broken (the file breaks off while decoding) or
// Memory (it would decode to more than kMaxDecodedBytes, or memory ran out).
// A decode whose `cancel` turns true stops at its next chunk with Broken (its
// result is wanted by nobody any more).
DecodeStatus decodeFile(const char* utf8Path, DecodedAudio& out, const std::atomic<bool>* cancel = nullptr);

} // namespace fmodex
