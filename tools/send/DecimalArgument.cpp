/*
 * Turns digits into a number and refuses one outside the caller's range.
 */
#include "DecimalArgument.h"

namespace controller {

std::optional<unsigned long> parseDecimal(const std::string& text, unsigned long low, unsigned long high)
{
    // Nine digits give at most 999999999, which fits a 32-bit unsigned long.
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    unsigned long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace controller
