#include "SoundPreparation.h"

#include "IoTranslation.h"
#include "io/Decoder.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>

namespace fmodex {

namespace {

PreparedSound prepareOne(const PreloadFile& file, const std::atomic<bool>* cancel) noexcept
{
    PreparedSound out;
    try {
        DecodedAudio audio;
        out.result = resultOf(decodeFile(file.utf8Path.c_str(), audio, cancel));
        // Cancelled after the last chunk: the padded copy would be wanted by
        // nobody, and would take as much memory again for a while.
        if (out.result == FMOD_OK && cancel && cancel->load(std::memory_order_relaxed))
            out.result = FMOD_ERR_FILE_BAD;
        if (out.result == FMOD_OK)
            out.result = makeSoundData(audio, file.mode, out.data);
    } catch (const std::bad_alloc&) {
        out.result = FMOD_ERR_MEMORY;
        out.data.reset();
    }
    return out;
}

} // namespace

std::map<PreloadFile, PreparedSound> prepareSounds(const std::vector<PreloadFile>& files, unsigned threads,
                                                   const std::atomic<bool>* cancel)
{
    std::map<PreloadFile, PreparedSound> prepared;
    for (const PreloadFile& file : files)
        prepared.emplace(file, PreparedSound{});
    // Each worker takes the next file not yet taken; the map's nodes stay
    // where they are, so each writes only its own entries.
    std::vector<std::pair<const PreloadFile, PreparedSound>*> work;
    work.reserve(prepared.size());
    for (auto& entry : prepared)
        work.push_back(&entry);
    std::atomic<std::size_t> next{0};
    const auto worker = [&]() {
        for (std::size_t i = next++; i < work.size(); i = next++)
            work[i]->second = prepareOne(work[i]->first, cancel);
    };
    const unsigned count = std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(work.size())));
    std::vector<std::thread> pool;
    try {
        for (unsigned t = 1; t < count; ++t)
            pool.emplace_back(worker);
    } catch (const std::system_error&) {
        // No more threads to be had: the ones running, and this one, do it all.
    }
    worker();
    for (std::thread& t : pool)
        t.join();
    return prepared;
}

PreparedSounds::PreparedSounds() = default;
PreparedSounds::~PreparedSounds() = default;
PreparedSounds::PreparedSounds(PreparedSounds&&) noexcept = default;
PreparedSounds& PreparedSounds::operator=(PreparedSounds&&) noexcept = default;

PreparedSounds prepareSoundFiles(const std::vector<PreloadFile>& files, const std::atomic<bool>* cancel)
{
    PreparedSounds prepared;
    try {
        auto contents = std::make_unique<PreparedSounds::Contents>();
        contents->sounds = prepareSounds(files, preparationThreads(), cancel);
        prepared.contents = std::move(contents);
    } catch (const std::bad_alloc&) {
        // Nothing prepared: each sound is then decoded as it is created,
        // which reports its own errors.
    }
    return prepared;
}

unsigned preparationThreads()
{
    const unsigned cores = std::thread::hardware_concurrency();
    // Decoding is bound by the processor; a few threads beside the audio
    // thread are enough to load a kit while it keeps playing.
    return cores > 2 ? std::min(cores - 1, 8u) : 1u;
}

} // namespace fmodex
