/*
 * Turns the command line into a checked request. One pass over the words separates options,
 * converted and range-checked on the spot, from positional arguments, which are counted and
 * assigned only after the loop. Every complaint raised here is a RenderUsageError, so the caller
 * has one type to catch. Help cuts the pass short and leaves the other fields unchecked.
 */
#include "RenderRequest.h"

#include "DecimalArgument.h"

#include <algorithm>
#include <cctype>

// The ranges and defaults quoted here are repeated in the numberIn calls below and in the
// initialisers of RenderRequest, so change them together.
const char* const renderUsageText = "Usage: tambrix-render HOME PRESET PATTERN OUT [--bpm B] [--loops L] [--rate R]\n"
                                    "\n"
                                    "Plays a step pattern through the Tambrix sound engine with the preset's pad\n"
                                    "settings, offline and faster than real time, into a sound file.\n"
                                    "\n"
                                    "Arguments:\n"
                                    "  HOME              the home directory the server is started on\n"
                                    "  PRESET            the preset folder in HOME (a sound preset, not a MIDI one)\n"
                                    "  PATTERN           steps separated by blanks, '.' a rest, pads of one step\n"
                                    "                    joined with '+', e.g. \"1 . 2 . 1+3 1 2 .\"; every step is a\n"
                                    "                    sixteenth note and each pad is held for half a step;\n"
                                    "                    a velocity after ':' accents a pad, e.g. \"1 2:40 1+3:100\"\n"
                                    "  OUT               the file to write: .wav (32-bit float) or .flac (24-bit)\n"
                                    "\n"
                                    "Options:\n"
                                    "  --bpm B           beats per minute, 1 to 1000 (default 120)\n"
                                    "  --loops L         times through the pattern, 1 to 100000 (default 1)\n"
                                    "  --rate R          sample rate in hertz, 8000 to 192000 (default 48000)\n"
                                    "  -h, --help        print this text\n"
                                    "\n"
                                    "The sound rings out after the last step. Exit status: 0 written, 1 the\n"
                                    "preset cannot be rendered or the file cannot be written, 2 bad arguments.\n";

namespace {

// The cast at the end loses nothing as long as high fits an unsigned; the largest limit passed
// here is 192000.
unsigned numberIn(const std::string& text, const std::string& what, unsigned long low, unsigned long high)
{
    const auto value = controller::parseDecimal(text, low, high);
    if (!value)
        throw RenderUsageError(what + " must be a whole number from " + std::to_string(low) + " to " +
                               std::to_string(high) + ", not '" + text + "'");
    return static_cast<unsigned>(*value);
}

// Takes text by value because it lowers the case of its own copy; suffix must already be in lower
// case. "Mix.WAV" thus matches ".wav".
bool endsWith(std::string text, const std::string& suffix)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // plain char can give for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    // The size test comes first, as the subtraction would wrap round for a text shorter than the
    // suffix.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

RenderRequest parseRenderRequest(const std::vector<std::string>& arguments)
{
    RenderRequest request;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word == "-h" || word == "--help") {
            // Returns before the positional count is checked, so help works without HOME and the
            // rest. A bad option earlier on the line still throws first.
            request.help = true;
            return request;
        }
        std::string name = word;
        std::string value;
        bool hasValue = false;
        const auto equals = word.find('=');
        // Splits "--bpm=90" into "--bpm" and "90". Words without the leading dashes stay whole, so
        // a path containing '=' remains a positional argument.
        if (word.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = word.substr(0, equals);
            value = word.substr(equals + 1);
            hasValue = true;
        }
        if (name == "--bpm" || name == "--loops" || name == "--rate") {
            if (!hasValue) {
                // hasValue, not an empty value, decides whether the next word is taken, so
                // "--bpm=" does not swallow the argument after it.
                if (i + 1 >= arguments.size())
                    throw RenderUsageError("option " + name + " needs a value");
                // Moves i on so that the loop does not read the value again as a positional
                // argument. The word is taken whatever it looks like: in "--bpm --help" it is the
                // value, and no help is shown.
                value = arguments[++i];
            }
            if (name == "--bpm")
                request.bpm = numberIn(value, "--bpm", 1, 1000);
            else if (name == "--loops")
                request.loops = numberIn(value, "--loops", 1, 100000);
            else
                request.rate = numberIn(value, "--rate", 8000, 192000);
        } else if (word.size() > 1 && word[0] == '-') {
            // A lone "-" is too short for this branch and counts as positional.
            throw RenderUsageError("unknown option '" + word + "'");
        } else {
            positional.push_back(word);
        }
    }
    if (positional.size() < 4)
        throw RenderUsageError("HOME, PRESET, PATTERN and OUT are needed");
    // An unquoted pattern reaches here as several words, which is why the message hints at
    // quoting.
    if (positional.size() > 4)
        throw RenderUsageError("unexpected argument '" + positional[4] + "' (quote the pattern)");
    request.home = positional[0];
    request.preset = positional[1];
    try {
        request.pattern = controller::parseStepPattern(positional[2]);
    } catch (const std::invalid_argument& e) {
        // Rewrapped because main catches only RenderUsageError; a plain invalid_argument would
        // escape it.
        throw RenderUsageError(std::string("pattern: ") + e.what());
    }
    request.out = positional[3];
    // The ending alone picks the format, and request.out keeps the spelling it was given.
    if (endsWith(request.out, ".wav"))
        request.format = RenderRequest::Format::Wav;
    else if (endsWith(request.out, ".flac"))
        request.format = RenderRequest::Format::Flac;
    else
        throw RenderUsageError("OUT must end in .wav or .flac, not '" + request.out + "'");
    return request;
}
