#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace controller {

// A whole decimal number from `low` to `high`, digits only (no sign, no
// blanks, no other base); nothing for any other text.
std::optional<unsigned long> parseDecimal(const std::string& text, unsigned long low, unsigned long high);

// A pad number as the protocol carries it: 0 to 65535.
inline std::optional<std::uint16_t> parseButtonNumber(const std::string& text)
{
    const auto value = parseDecimal(text, 0, 65535);
    if (!value)
        return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

} // namespace controller
