#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The head of an HTTP request (its request line and header fields), as a
// browser sends it to the pad page or to its WebSocket. Plain C++ over
// bytes, so that it can be tested and fuzzed on its own.
struct PageRequest
{
    std::string method;
    std::string target; // as sent: the path, perhaps with a query
    std::string version;
    // Field names in lower case, values without the spaces around them, in
    // the order they came.
    std::vector<std::pair<std::string, std::string>> fields;

    // The value of the first field of that (lower-case) name, or null.
    const std::string* field(std::string_view name) const;
    // How many fields of that name came.
    int fieldCount(std::string_view name) const;
    // The target's path, without the query.
    std::string path() const;
    // The value of the query parameter name (taken as sent, not decoded), or
    // null when the query has none.
    bool queryValue(std::string_view name, std::string& value) const;
};

enum class HeadState {
    Incomplete, // no blank line yet: wait for more
    Complete,
    Malformed, // not HTTP/1.x as the standard writes it: answer 400
    TooLarge,  // no end within kLargestRequestHead bytes: answer 431
};

struct ParsedHead
{
    HeadState state = HeadState::Incomplete;
    PageRequest request;
    std::size_t length = 0; // bytes of the head, blank line included (Complete only)
};

// A page's requests are a line and a few short fields; a browser with every
// cookie of the machine's name still fits well within it.
constexpr std::size_t kLargestRequestHead = 8192;
constexpr int kMostRequestFields = 64;

// Reads the head at the start of bytes. Lines end in CRLF (a bare LF is taken
// too, as the standard allows); obsolete line folding, spaces before a
// field's colon, control characters and request lines that are not
// "METHOD SP /target SP HTTP/1.x" are malformed.
ParsedHead parseRequestHead(std::string_view bytes);
