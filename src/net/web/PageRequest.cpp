/*
 * Turns the bytes at the start of a connection into a PageRequest, or tells why they are not one.
 * parseRequestHead() goes line by line, gives the first to parseRequestLine() and splits the rest
 * into fields. It keeps nothing between calls, so the caller passes the head from its start again
 * when more has come. The lookups by field name compare exactly and rely on the parser having
 * lowered the names.
 */
#include "PageRequest.h"

#include <algorithm>
#include <cctype>

namespace {

// Takes an unsigned char because std::isalnum must not be given a negative value, which a plain
// char above 0x7f can be.
bool isTokenChar(unsigned char c)
{
    if (std::isalnum(c))
        return true;
    switch (c) {
    case '!':
    case '#':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '*':
    case '+':
    case '-':
    case '.':
    case '^':
    case '_':
    case '`':
    case '|':
    case '~':
        return true;
    default:
        return false;
    }
}

bool isToken(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return isTokenChar(c); });
}

// Printable ASCII and bytes above it; a target has no spaces.
bool isTargetChar(unsigned char c)
{
    return c > 0x20 && c != 0x7f;
}

bool isValueChar(unsigned char c)
{
    return c == '\t' || (c >= 0x20 && c != 0x7f);
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool parseRequestLine(std::string_view line, PageRequest& request)
{
    // Exactly two spaces are accepted. In "GET /a HTTP/1.1" they stand at 3 and 6, so the target
    // has 6 - 3 - 1 = 2 characters; a doubled space makes a third and is refused.
    const std::size_t firstSpace = line.find(' ');
    if (firstSpace == std::string_view::npos)
        return false;
    const std::size_t secondSpace = line.find(' ', firstSpace + 1);
    if (secondSpace == std::string_view::npos || line.find(' ', secondSpace + 1) != std::string_view::npos)
        return false;
    const std::string_view method = line.substr(0, firstSpace);
    const std::string_view target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    const std::string_view version = line.substr(secondSpace + 1);
    if (!isToken(method) || target.empty() || target.front() != '/' ||
        !std::all_of(target.begin(), target.end(), [](char c) { return isTargetChar(c); }))
        return false;
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return false;
    request.method = method;
    request.target = target;
    request.version = version;
    return true;
}

} // namespace

const std::string* PageRequest::field(std::string_view name) const
{
    for (const auto& field : fields)
        if (field.first == name)
            return &field.second;
    return nullptr;
}

int PageRequest::fieldCount(std::string_view name) const
{
    return static_cast<int>(
        std::count_if(fields.begin(), fields.end(), [name](const auto& field) { return field.first == name; }));
}

std::string PageRequest::path() const
{
    return target.substr(0, target.find('?'));
}

// The first parameter of that name wins. For "/?a=1&b", a gives "1", b gives an empty value and
// true, and c gives false with value left untouched.
bool PageRequest::queryValue(std::string_view name, std::string& value) const
{
    const std::size_t mark = target.find('?');
    if (mark == std::string::npos)
        return false;
    std::string_view query = std::string_view(target).substr(mark + 1);
    query = query.substr(0, query.find('#'));
    while (!query.empty()) {
        // The last pair has no "&" after it: find() gives npos, which min() turns into the query's
        // length. The min() on removal likewise keeps end + 1 from passing the end.
        const std::size_t end = std::min(query.find('&'), query.size());
        const std::string_view pair = query.substr(0, end);
        const std::size_t equals = pair.find('=');
        if (pair.substr(0, equals) == name) {
            value = equals == std::string_view::npos ? std::string() : std::string(pair.substr(equals + 1));
            return true;
        }
        query.remove_prefix(std::min(end + 1, query.size()));
    }
    return false;
}

ParsedHead parseRequestHead(std::string_view bytes)
{
    ParsedHead parsed;
    const std::string_view window = bytes.substr(0, kLargestRequestHead);
    std::size_t position = 0;
    bool first = true;
    for (;;) {
        const std::size_t newline = window.find('\n', position);
        if (newline == std::string_view::npos) {
            // Only line ends within the first 8192 bytes count. Without one, 8191 bytes still wait
            // for more, while 8192 are too large; a blank line ending exactly at byte 8192 still
            // completes the head.
            parsed.state = bytes.size() >= kLargestRequestHead ? HeadState::TooLarge : HeadState::Incomplete;
            return parsed;
        }
        std::string_view line = window.substr(position, newline - position);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        position = newline + 1;
        if (first) {
            first = false;
            // An empty first line fails here too: blank lines before the request are not skipped.
            if (!parseRequestLine(line, parsed.request)) {
                parsed.state = HeadState::Malformed;
                return parsed;
            }
            continue;
        }
        // position is already past the line end, so "GET / HTTP/1.1" with two CRLFs gives a length
        // of 14 + 2 + 2 = 18.
        if (line.empty()) {
            parsed.state = HeadState::Complete;
            parsed.length = position;
            return parsed;
        }
        const std::size_t colon = line.find(':');
        // isToken() refuses an empty name, a space before the colon and a folded line, which
        // starts with a blank. A 65th field is malformed as well.
        if (colon == std::string_view::npos || !isToken(line.substr(0, colon)) ||
            static_cast<int>(parsed.request.fields.size()) >= kMostRequestFields) {
            parsed.state = HeadState::Malformed;
            return parsed;
        }
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (!std::all_of(value.begin(), value.end(), [](char c) { return isValueChar(c); })) {
            parsed.state = HeadState::Malformed;
            return parsed;
        }
        // Repeated fields stay separate entries: field() returns the first, and fieldCount() shows
        // that there are more.
        parsed.request.fields.emplace_back(lowered(line.substr(0, colon)), std::string(value));
    }
}
