#pragma once

// What one run of tambrix-render is asked to do, as read from its command line.

#include "StepPattern.h"

#include <stdexcept>
#include <string>
#include <vector>

struct RenderRequest
{
    enum class Format { Wav, Flac };

    bool help = false;
    std::string home;
    std::string preset;
    controller::StepPattern pattern;
    std::string out;
    Format format = Format::Wav;
    unsigned bpm = 120;
    unsigned loops = 1;
    unsigned rate = 48000;
};

class RenderUsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// `arguments` excludes the program name. Throws RenderUsageError.
RenderRequest parseRenderRequest(const std::vector<std::string>& arguments);

extern const char* const renderUsageText;
