// The request head parser and the access checks on their own: the cases a
// browser, a broken client and an attacker send.
#include "PageRequest.h"
#include "ClientFrameCheck.h"
#include "PageAccess.h"
#include "PageAnswer.h"

#include <gtest/gtest.h>

namespace {

// Builds the bytes of one WebSocket frame: the opcode byte, a byte with the mask bit and the
// length, further length bytes if needed, the key if masked, then the payload. The default 0x82 is
// a final binary frame.
std::string frame(bool masked, std::uint64_t length, std::uint8_t opcode = 0x82)
{
    std::string bytes(1, char(opcode));
    const char mask = masked ? char(0x80) : char(0);
    // The length field has seven bits, and 126 and 127 in it announce two or eight length bytes,
    // high byte first. Unmasked, 3 is written as 03, 200 as 7e 00 c8 and 70000 as 7f 00 00 00 00
    // 00 01 11 70.
    if (length < 126) {
        bytes += char(mask | char(length));
    } else if (length < 65536) {
        bytes += char(mask | 126);
        bytes += char(length >> 8);
        bytes += char(length & 0xff);
    } else {
        bytes += char(mask | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes += char((length >> shift) & 0xff);
    }
    // The payload is not XORed with this key. A check that failed to skip these four bytes would
    // lose its place and could take the payload's 82 03 for an unmasked frame of three bytes.
    if (masked)
        bytes += "\x11\x22\x33\x44";
    // A payload of frame headers, masked or not: it must be passed over.
    for (std::uint64_t i = 0; i < length; ++i)
        bytes += char(i % 2 ? 0x03 : 0x82);
    return bytes;
}

// The stream is fed whole, and cut after every byte; the count of bytes
// before the unmasked frame is the same.
TEST(ClientFrameCheck, FindsTheFirstUnmaskedFrameWhereverTheBytesAreCut)
{
    const std::string head = "GET / HTTP/1.1\r\nHost: a\r\n\r\n";
    struct Case
    {
        const char* what;
        std::string frames;
        std::size_t fine; // bytes after the head before the unmasked frame; npos: none
    };
    // These frames take 9, 6, 208 and 70014 bytes, 70237 together, so an unmasked frame behind
    // them is found at the right place only if each length form is counted right.
    const std::string good = frame(true, 3) + frame(true, 0, 0x89) + frame(true, 200) + frame(true, 70000);
    const Case cases[] = {
        {"all masked, every length form", good, std::string::npos},
        {"unmasked first", frame(false, 3), 0},
        {"unmasked after masked ones", good + frame(false, 3) + frame(true, 3), good.size()},
        {"unmasked empty close frame", frame(true, 1) + frame(false, 0, 0x88), frame(true, 1).size()},
        {"unmasked long length", frame(false, 300), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string stream = head + c.frames;
        // The head counts too: the unmasked close frame behind a masked frame of 7 bytes is
        // expected at 27 + 7 = 34.
        const std::size_t expected = c.fine == std::string::npos ? stream.size() : head.size() + c.fine;
        ClientFrameCheck whole(head.size());
        EXPECT_EQ(whole.feed(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()), expected);
        EXPECT_EQ(whole.unmaskedFound(), c.fine != std::string::npos);
        // Pieces of 1, 8, 15 and so on bytes: size 1 cuts at every place, larger ones mix head and
        // frames in one piece. Each size needs a new check, since a check carries its place in the
        // stream from one feed to the next.
        for (std::size_t cut = 1; cut < std::min<std::size_t>(stream.size(), 400); cut += 7) {
            ClientFrameCheck pieces(head.size());
            std::size_t passed = 0;
            for (std::size_t at = 0; at < stream.size() && !pieces.unmaskedFound(); at += cut) {
                const std::size_t n = std::min(cut, stream.size() - at);
                const std::size_t fine = pieces.feed(reinterpret_cast<const std::uint8_t*>(stream.data() + at), n);
                passed += fine;
                // Fewer bytes passed than given means the unmasked frame begins inside this piece,
                // so nothing behind it may count.
                if (fine < n)
                    break;
            }
            // A cut between the frame's two first bytes lets its first byte
            // through, which Qt cannot act on alone.
            EXPECT_TRUE(passed == expected || (c.fine != std::string::npos && passed == expected + 1)) << cut;
        }
        // Once an unmasked frame is met, a further byte counts 0. After masked frames alone it
        // begins the next frame and counts 1.
        ClientFrameCheck after(head.size());
        after.feed(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size());
        EXPECT_EQ(after.feed(reinterpret_cast<const std::uint8_t*>("x"), 1), c.fine == std::string::npos ? 1u : 0u);
    }
}

// A short head without its blank line is Incomplete, not wrong. After the table come the two
// limits, then one head read field by field.
TEST(PageRequest, HeadsAreReadAsTheStandardWritesThem)
{
    struct Case
    {
        const char* bytes;
        HeadState state;
    };
    const Case cases[] = {
        {"GET / HTTP/1.1\r\nHost: a\r\n\r\n", HeadState::Complete},
        {"GET /?token=1 HTTP/1.0\nHost: a\n\n", HeadState::Complete}, // bare LF
        {"GET / HTTP/1.1\r\nHost: a\r\n", HeadState::Incomplete},
        {"GET / HTTP/1.1", HeadState::Incomplete},
        {"", HeadState::Incomplete},
        {"GET / HTTP/1.1\r\nHost : a\r\n\r\n", HeadState::Malformed},      // space before the colon
        {"GET / HTTP/1.1\r\nHost: a\r\n b\r\n\r\n", HeadState::Malformed}, // folded
        {"GET / HTTP/1.1\r\nHost: a\rb\r\n\r\n", HeadState::Malformed},    // a bare CR inside
        {"GET / HTTP/1.1\r\nHost\r\n\r\n", HeadState::Malformed},
        {"GET  / HTTP/1.1\r\n\r\n", HeadState::Malformed},
        {"GET http://a/ HTTP/1.1\r\n\r\n", HeadState::Malformed}, // only paths
        {"GET / HTTP/2\r\n\r\n", HeadState::Malformed},
        {"G(T / HTTP/1.1\r\n\r\n", HeadState::Malformed},
        {"\r\n\r\n", HeadState::Malformed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseRequestHead(c.bytes).state, c.state) << c.bytes;

    // The loop includes kMostRequestFields itself, which makes one field too many in a head that
    // is otherwise well formed.
    std::string many = "GET / HTTP/1.1\r\n";
    for (int i = 0; i <= kMostRequestFields; ++i)
        many += "X-" + std::to_string(i) + ": 1\r\n";
    EXPECT_EQ(parseRequestHead(many + "\r\n").state, HeadState::Malformed);
    // The value alone fills the limit and no blank line comes. Incomplete would be the wrong
    // answer here: the caller would go on collecting bytes without end.
    EXPECT_EQ(parseRequestHead("GET / HTTP/1.1\r\nX: " + std::string(kLargestRequestHead, 'a')).state,
              HeadState::TooLarge);

    const ParsedHead head =
        parseRequestHead("GET /x?a=1&token=ab%20c&b HTTP/1.1\r\nHOST:  h:1 \r\nhost: 2\r\n\r\nrest");
    ASSERT_EQ(head.state, HeadState::Complete);
    // The length ends right behind the blank line; the four bytes of "rest" are not part of the
    // head.
    EXPECT_EQ(head.length, std::string("GET /x?a=1&token=ab%20c&b HTTP/1.1\r\nHOST:  h:1 \r\nhost: 2\r\n\r\n").size());
    EXPECT_EQ(head.request.path(), "/x");
    ASSERT_NE(head.request.field("host"), nullptr);
    // Field names match in any case, the first of two equal fields wins, and the spaces around its
    // value are gone.
    EXPECT_EQ(*head.request.field("host"), "h:1");
    EXPECT_EQ(head.request.fieldCount("host"), 2);
    std::string value;
    // A query value comes as written, with %20 left undecoded. A name without "=" is found with an
    // empty value, and a name must match whole, so "tok" does not find "token".
    EXPECT_TRUE(head.request.queryValue("token", value));
    EXPECT_EQ(value, "ab%20c");
    EXPECT_TRUE(head.request.queryValue("b", value));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(head.request.queryValue("tok", value));
}

TEST(PageAccess, HostsOriginsAndTokens)
{
    const QString token = PageAccess::newToken();
    EXPECT_EQ(token.size(), 32);
    EXPECT_NE(token, PageAccess::newToken());
    // The second name has capitals and a final dot, and must still match studio.example below.
    const PageAccess access(3455, {"localhost", "Studio.Example."}, {QHostAddress("127.0.0.1"), QHostAddress("::1")},
                            token);
    for (const char* host : {"127.0.0.1", "127.0.0.1:3455", "[::1]:3456", "10.1.2.3", "localhost:3455", "LOCALHOST.",
                             "studio.example", "studio.example:80"})
        EXPECT_TRUE(access.hostProblem(host).isEmpty()) << host;
    for (const char* host : {"", "evil.example", "localhost.evil.example", "studio.example.evil", "a:b:c", "[::1",
                             "127.0.0.1.nip.io:3455"})
        EXPECT_FALSE(access.hostProblem(host).isEmpty()) << host;

    EXPECT_TRUE(access.originProblem(QString(), false).isEmpty()); // no browser
    for (const char* origin :
         {"http://localhost:3455", "http://127.0.0.1:3455", "http://[::1]:3455", "http://studio.example:3455"})
        EXPECT_TRUE(access.originProblem(origin, true).isEmpty()) << origin;
    for (const char* origin : {"", "null", "http://evil.example:3455", "http://127.0.0.2:3455", "http://10.1.2.3:3455",
                               "https://localhost:3455", "http://localhost:3456", "http://localhost",
                               "http://localhost:3455/x", "http://u@localhost:3455", "file://"})
        EXPECT_FALSE(access.originProblem(origin, true).isEmpty()) << origin;
    // An address that came up since the start: the page's when the socket
    // went to that address, not when it went elsewhere.
    EXPECT_TRUE(access.originProblem("http://10.1.2.3:3455", true, "10.1.2.3:3456").isEmpty());
    EXPECT_TRUE(access.originProblem("http://[fd00::5]:3455", true, "[fd00::5]:3456").isEmpty());
    EXPECT_FALSE(access.originProblem("http://10.1.2.3:3455", true, "10.1.2.4:3456").isEmpty());
    EXPECT_FALSE(access.originProblem("http://10.1.2.3:3455", true, "evil.example").isEmpty());
    // Only an address gets in this way; a name is refused even when both sides agree on it.
    EXPECT_FALSE(access.originProblem("http://evil.example:3455", true, "evil.example:3456").isEmpty());

    EXPECT_TRUE(access.tokenProblem(token, true).isEmpty());
    // The flag counts as well as the token: with false the right token is refused too.
    EXPECT_FALSE(access.tokenProblem(token, false).isEmpty());
    EXPECT_FALSE(access.tokenProblem(QString(), true).isEmpty());
    EXPECT_FALSE(access.tokenProblem(token.left(31), true).isEmpty());
    EXPECT_FALSE(access.tokenProblem(token + "0", true).isEmpty());
    // Takes whichever case differs from the token's own, to show that the comparison minds case.
    EXPECT_FALSE(access.tokenProblem(token.toUpper() == token ? token.toLower() : token.toUpper(), true).isEmpty());
}

// The token goes where the page's script finds it, whatever the page's
// markup looks like, and never before the doctype.
TEST(PageToken, GoesIntoTheHead)
{
    const std::string meta = "\n<meta name=\"tambrix-token\" content=\"ab\">";
    struct Case
    {
        std::string page, expected;
    };
    // The place falls back step by step: behind the head tag, the html tag, the doctype, or else
    // at the very front. A header tag must not pass for head, nor an unclosed "<head" for a tag.
    const Case cases[] = {
        {"<!DOCTYPE html><html><head><title>", "<!DOCTYPE html><html><head>" + meta + "<title>"},
        {"<!doctype html>\n<HTML lang=en>\n<HEAD class=x><header>",
         "<!doctype html>\n<HTML lang=en>\n<HEAD class=x>" + meta + "<header>"},
        {"<!DOCTYPE html><html lang=\"en\"><header>", "<!DOCTYPE html><html lang=\"en\">" + meta + "<header>"},
        {"<!DOCTYPE html><p>", "<!DOCTYPE html>" + meta + "<p>"},
        {"<p>", meta + "<p>"},
        {"<head", meta + "<head"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withPageToken(c.page, "ab"), c.expected) << c.page;
}

} // namespace
