#pragma once

namespace fmodex {

// How decoding a sample file ended. The sound system turns it into its own
// result numbers; decoding knows nothing of them.
enum class DecodeStatus {
    Ok,
    NotFound, // no such file, or not a regular file
    Format,   // not audio, or a format we cannot read
    Broken,   // the file breaks off while decoding
    Memory,   // too big to decode, or memory ran out
};

} // namespace fmodex
