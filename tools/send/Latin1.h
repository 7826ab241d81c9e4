#pragma once

#include <string>

namespace controller {

// Converts UTF-8 text, as it comes from the command line, to ISO 8859-1, one
// byte per character. Throws std::invalid_argument naming the first character
// that has no Latin-1 form, or the first byte that is not valid UTF-8.
std::string utf8ToLatin1(const std::string& utf8);

} // namespace controller
