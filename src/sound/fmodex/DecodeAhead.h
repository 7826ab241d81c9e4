#pragma once

#include "SoundPreparation.h"

#include <map>
#include <thread>
#include <vector>

namespace fmodex {

// Sample files decoded before any system asks for them: a preset switch
// starts on the new preset's files while the system before is still being
// closed, and the new system's preload takes what is done. One batch at a
// time; main thread only (the decoding runs on threads of its own).
class DecodeAhead
{
public:
    DecodeAhead() = default;
    ~DecodeAhead() { take(); }

    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    // Returns at once; a batch started before and not taken is dropped.
    void start(std::vector<SoundFile> files, unsigned threads);
    // Waits until the batch is decoded and hands it over; empty when none
    // was started.
    std::map<SoundFile, PreparedSound> take();

private:
    std::thread job_;
    std::map<SoundFile, PreparedSound> decoded_;
};

DecodeAhead& decodeAhead();

} // namespace fmodex
