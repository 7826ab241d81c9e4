// The request head parser and the access checks on their own: the cases a
// browser, a broken client and an attacker send.
#include "PageRequest.h"
#include "PageAccess.h"

#include <gtest/gtest.h>

namespace {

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

    std::string many = "GET / HTTP/1.1\r\n";
    for (int i = 0; i <= kMostRequestFields; ++i)
        many += "X-" + std::to_string(i) + ": 1\r\n";
    EXPECT_EQ(parseRequestHead(many + "\r\n").state, HeadState::Malformed);
    EXPECT_EQ(parseRequestHead("GET / HTTP/1.1\r\nX: " + std::string(kLargestRequestHead, 'a')).state,
              HeadState::TooLarge);

    const ParsedHead head =
        parseRequestHead("GET /x?a=1&token=ab%20c&b HTTP/1.1\r\nHOST:  h:1 \r\nhost: 2\r\n\r\nrest");
    ASSERT_EQ(head.state, HeadState::Complete);
    EXPECT_EQ(head.length, std::string("GET /x?a=1&token=ab%20c&b HTTP/1.1\r\nHOST:  h:1 \r\nhost: 2\r\n\r\n").size());
    EXPECT_EQ(head.request.path(), "/x");
    ASSERT_NE(head.request.field("host"), nullptr);
    EXPECT_EQ(*head.request.field("host"), "h:1");
    EXPECT_EQ(head.request.fieldCount("host"), 2);
    std::string value;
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

    EXPECT_TRUE(access.tokenProblem(token, true).isEmpty());
    EXPECT_FALSE(access.tokenProblem(token, false).isEmpty());
    EXPECT_FALSE(access.tokenProblem(QString(), true).isEmpty());
    EXPECT_FALSE(access.tokenProblem(token.left(31), true).isEmpty());
    EXPECT_FALSE(access.tokenProblem(token + "0", true).isEmpty());
    EXPECT_FALSE(access.tokenProblem(token.toUpper() == token ? token.toLower() : token.toUpper(), true).isEmpty());
}

} // namespace
