#include "WavWriter.h"

#include <sndfile.h>

#include <memory>

namespace samples {

std::string writeMonoWav(const std::string& path, const Signal& signal)
{
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

    std::unique_ptr<SNDFILE, decltype(&sf_close)> file(sf_open(path.c_str(), SFM_WRITE, &info), &sf_close);
    if (!file)
        return sf_strerror(nullptr);

    // Round to the nearest step and clip rather than wrap, should a peak ever
    // touch full scale.
    sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const auto frames = static_cast<sf_count_t>(signal.size());
    if (sf_writef_float(file.get(), signal.data(), frames) != frames)
        return sf_strerror(file.get());
    if (sf_close(file.release()) != 0)
        return "could not finish the file";
    return {};
}

} // namespace samples
