#pragma once

namespace fmodex {

// True when a WAV (RIFF/RIFX) or AIFF file declares a sound data chunk that is
// longer than what is left of the file, i.e. the copy was cut off. Unknown
// lengths (0 or 0xFFFFFFFF, as streaming writers leave them) and other
// containers are not judged here. Reads through pread, so the descriptor's
// offset is left alone.
bool dataChunkCutShort(int fd, long long fileSize);

} // namespace fmodex
