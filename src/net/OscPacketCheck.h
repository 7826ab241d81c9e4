#pragma once

#include <cstddef>

// Whether liblo (0.31) would read past the end of an OSC packet. It tells a
// bundle's element that is a bundle from one that is a message by comparing
// the element's first bytes with "#bundle" before it looks at the element's
// length: a packet that ends right after an element's length, or inside the
// start of that tag, has liblo read up to 8 bytes past it, into whatever
// lies beyond on the heap. Every other packet is false, well-formed or not:
// liblo refuses the malformed ones on its own without reading too far.
bool oscPacketCutShort(const char* data, std::size_t size);
