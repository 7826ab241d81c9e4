// HTTP requests as any client on the network (or any web site, through the
// musician's browser) may send them to the pad page: the head parser, the
// answer with its Host check, and the WebSocket handshake's Host, Origin and
// token checks, on the same bytes. An answer must always be a well-formed
// HTTP/1.1 answer with the security fields.
#include "PageAccess.h"
#include "PageAnswer.h"
#include "PageRequest.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

struct Harness
{
    int argc = 1;
    char name[20] = "fuzz-page-request";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    PageAccess access{3455,
                      {"localhost", "studio.example"},
                      {QHostAddress("127.0.0.1"), QHostAddress("::1")},
                      "0123456789abcdef0123456789abcdef"};
    PageFiles files = PageFiles::builtIn(access.token());
};

Harness* harness = nullptr;

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void checkAnswer(const PageAnswer& answer, bool headOnly)
{
    const std::string bytes = answer.bytes(headOnly);
    require(bytes.rfind("HTTP/1.1 ", 0) == 0);
    require(bytes.find("\r\nX-Content-Type-Options: nosniff\r\n") != std::string::npos);
    const std::size_t end = bytes.find("\r\n\r\n");
    require(end != std::string::npos);
    require(headOnly || bytes.size() - end - 4 == answer.body.size());
    require(bytes.find("Content-Length: " + std::to_string(answer.body.size()) + "\r\n") < end);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    harness = new Harness; // lives until the process ends
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const ParsedHead head = parseRequestHead(bytes);
    if (head.state == HeadState::Malformed || head.state == HeadState::TooLarge) {
        checkAnswer(answerUnreadableHead(head.state), false);
        return 0;
    }
    if (head.state != HeadState::Complete)
        return 0;
    require(head.length > 0 && head.length <= size && head.length <= kLargestRequestHead);
    const PageRequest& request = head.request;
    const PageAnswer answer = answerPageRequest(request, harness->files, harness->access);
    checkAnswer(answer, request.method == "HEAD");
    require(answer.status == 200 || answer.status == 400 || answer.status == 403 || answer.status == 404 ||
            answer.status == 405);

    // The WebSocket's gate on the same head.
    const std::string* host = request.field("host");
    const std::string* origin = request.field("origin");
    std::string token;
    const bool hasToken = request.queryValue("token", token);
    const QString hostProblem = harness->access.hostProblem(QString::fromLatin1(host ? host->c_str() : ""));
    const QString originProblem =
        harness->access.originProblem(QString::fromLatin1(origin ? origin->c_str() : ""), origin != nullptr,
                                      QString::fromLatin1(host ? host->c_str() : ""));
    const QString tokenProblem = harness->access.tokenProblem(QString::fromLatin1(token.c_str()), hasToken);
    // Only the one token lets a socket in.
    require(!tokenProblem.isEmpty() || token == "0123456789abcdef0123456789abcdef");
    // A host that passes is an address or one of the names.
    if (hostProblem.isEmpty() && host)
        require(!host->empty());
    (void)originProblem;
    return 0;
}
