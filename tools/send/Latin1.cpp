/*
 * Decodes UTF-8 one character at a time and stores each code point up to 0xff as a single byte.
 * The lead byte sets the length and the top bits, each continuation byte adds six more, and the
 * result is checked for overlong form and range before it is stored. A failed check throws, so a
 * caller gets either the whole text or none.
 */
#include "Latin1.h"

#include <cstdio>
#include <stdexcept>

namespace controller {

namespace {

std::string hexCodePoint(unsigned long codePoint)
{
    char text[32];
    std::snprintf(text, sizeof text, "U+%04lX", codePoint);
    return text;
}

} // namespace

std::string utf8ToLatin1(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        int length = 0;
        unsigned long codePoint = 0;
        if (lead < 0x80) {
            length = 1;
            codePoint = lead;
        } else if ((lead & 0xe0) == 0xc0) {
            length = 2;
            codePoint = lead & 0x1f;
        } else if ((lead & 0xf0) == 0xe0) {
            length = 3;
            codePoint = lead & 0x0f;
        } else if ((lead & 0xf8) == 0xf0) {
            length = 4;
            codePoint = lead & 0x07;
        } else {
            throw std::invalid_argument("byte " + std::to_string(i) + " is not valid UTF-8");
        }
        // Must come before the loop below, which reads up to utf8[i + length - 1].
        if (i + length > utf8.size())
            throw std::invalid_argument("the text ends inside a UTF-8 character");
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xc0) != 0x80)
                throw std::invalid_argument("byte " + std::to_string(i + k) + " is not valid UTF-8");
            // Bytes 0xc3 0xa9 start as 0x03 and become 0xc0 | 0x29 = 0xe9.
            codePoint = (codePoint << 6) | (next & 0x3f);
        }
        // Overlong forms would let a Latin-1 byte hide behind a longer sequence.
        static const unsigned long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        // 0xc1 0x81 decodes to 0x41, below the 0x80 that two bytes must reach.
        if (codePoint < smallest[length])
            throw std::invalid_argument("byte " + std::to_string(i) + " starts an overlong UTF-8 form");
        if (codePoint > 0xff)
            throw std::invalid_argument("the character " + hexCodePoint(codePoint) +
                                        " has no ISO 8859-1 (Latin-1) form");
        out.push_back(static_cast<char>(codePoint));
        i += length;
    }
    return out;
}

} // namespace controller
