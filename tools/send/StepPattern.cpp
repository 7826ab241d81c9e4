/*
 * Parses a step pattern in three levels: blanks separate steps, '+' separates the pads of a step,
 * and ':' separates a pad from its velocity. parseHit reports failure by returning nothing, and
 * parseStepPattern turns that into an exception quoting the whole step.
 */
#include "StepPattern.h"

#include "DecimalArgument.h"
#include "Velocity.h"

#include <sstream>
#include <stdexcept>

namespace controller {

namespace {

// "N" or "N:V"; nothing when either part is no number of its range.
std::optional<Hit> parseHit(const std::string& text)
{
    const std::size_t colon = text.find(':');
    // Without a colon, `colon` is npos and substr takes the whole text.
    const auto button = parseButtonNumber(text.substr(0, colon));
    if (!button)
        return std::nullopt;
    Hit hit;
    hit.pad = *button;
    if (colon != std::string::npos) {
        // "5:" leaves an empty velocity, which is refused rather than read as a plain press.
        hit.velocity = parseVelocity(text.substr(colon + 1));
        if (!hit.velocity)
            return std::nullopt;
    }
    return hit;
}

} // namespace

std::optional<int> parseVelocity(const std::string& text)
{
    const auto value = parseDecimal(text, kSoftestVelocity, kFullVelocity);
    if (!value)
        return std::nullopt;
    return static_cast<int>(*value);
}

StepPattern parseStepPattern(const std::string& text)
{
    StepPattern pattern;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        Step step;
        if (word != ".") {
            // "1+3:20" gives pad 1 without a velocity, then pad 3 with 20. Repeated pads are kept.
            std::size_t start = 0;
            while (true) {
                const std::size_t plus = word.find('+', start);
                const auto hit =
                    parseHit(word.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
                if (!hit)
                    throw std::invalid_argument("step '" + word +
                                                "' is neither '.' nor pads from 0 to 65535 joined with '+' (each "
                                                "may have a velocity from 1 to 127 after ':', as 1:40)");
                step.push_back(*hit);
                if (plus == std::string::npos)
                    break;
                // After a trailing '+', `start` equals word.size(); substr then gives an empty
                // text, which parseHit refuses.
                start = plus + 1;
            }
        }
        pattern.push_back(step);
    }
    if (pattern.empty())
        throw std::invalid_argument("the pattern has no steps");
    return pattern;
}

} // namespace controller
