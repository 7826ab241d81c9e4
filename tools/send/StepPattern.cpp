#include "StepPattern.h"

#include "DecimalArgument.h"

#include <sstream>
#include <stdexcept>

namespace controller {

StepPattern parseStepPattern(const std::string& text)
{
    StepPattern pattern;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        Step step;
        if (word != ".") {
            std::size_t start = 0;
            while (true) {
                const std::size_t plus = word.find('+', start);
                const std::string pad =
                    word.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
                const auto button = parseButtonNumber(pad);
                if (!button)
                    throw std::invalid_argument("step '" + word +
                                                "' is neither '.' nor pads from 0 to 65535 joined with '+'");
                step.push_back(*button);
                if (plus == std::string::npos)
                    break;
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
