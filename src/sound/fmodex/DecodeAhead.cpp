#include "DecodeAhead.h"

#include <system_error>

namespace fmodex {

void DecodeAhead::start(std::vector<SoundFile> files, unsigned threads)
{
    take();
    if (files.empty())
        return;
    try {
        job_ = std::thread([this, files = std::move(files), threads] { decoded_ = prepareSounds(files, threads); });
    } catch (const std::system_error&) {
        // No thread to be had: the preload decodes them in its turn.
    }
}

std::map<SoundFile, PreparedSound> DecodeAhead::take()
{
    if (job_.joinable())
        job_.join();
    std::map<SoundFile, PreparedSound> out;
    out.swap(decoded_);
    return out;
}

DecodeAhead& decodeAhead()
{
    static DecodeAhead instance;
    return instance;
}

} // namespace fmodex
