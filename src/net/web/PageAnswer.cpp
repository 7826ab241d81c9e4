#include "PageAnswer.h"

#include "PageAccess.h"

#include <QFile>

#include <cctype>
#include <cstring>

namespace {

struct BuiltInFile
{
    const char* path;
    const char* resource;
    const char* type;
};

const BuiltInFile builtInFiles[] = {
    {"/", ":/page/index.html", "text/html; charset=utf-8"},
    {"/index.html", ":/page/index.html", "text/html; charset=utf-8"},
    {"/pad.css", ":/page/pad.css", "text/css; charset=utf-8"},
    {"/pad.js", ":/page/pad.js", "text/javascript; charset=utf-8"},
    {"/icon.svg", ":/page/icon.svg", "image/svg+xml"},
};

// Nothing from elsewhere is loaded or framed; the script talks only to this
// server's WebSocket, which is on another port and so needs its own entry,
// and to the page's own address (to take a new run's token when it reconnects).
const char* const securityFields =
    "Content-Security-Policy: default-src 'none'; script-src 'self'; style-src 'self'; "
    "img-src 'self'; connect-src 'self' ws: wss:; frame-ancestors 'none'; base-uri 'none'; "
    "form-action 'none'\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "X-Frame-Options: DENY\r\n"
    "Referrer-Policy: no-referrer\r\n"
    "Cross-Origin-Resource-Policy: same-origin\r\n"
    "Cache-Control: no-store\r\n";

// Where an element of the head may go: after the start tag of <head>, else
// of <html>, else after the doctype (never before it: the page would be
// drawn in quirks mode), else at the start.
std::size_t headPosition(const std::string& html)
{
    std::string lower = html;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* tag : {"<head", "<html", "<!doctype"}) {
        std::size_t at = lower.find(tag);
        while (at != std::string::npos) {
            const std::size_t after = at + std::strlen(tag);
            const char next = after < lower.size() ? lower[after] : '\0';
            if (next == '>' || next == ' ' || next == '\t' || next == '\n' || next == '\r') {
                const std::size_t end = lower.find('>', after);
                if (end != std::string::npos)
                    return end + 1;
            }
            at = lower.find(tag, after);
        }
    }
    return 0;
}

PageAnswer plain(int status, const std::string& text, bool close)
{
    PageAnswer answer;
    answer.status = status;
    answer.type = "text/plain; charset=utf-8";
    answer.body = text + "\n";
    answer.close = close;
    return answer;
}

} // namespace

// The token is hexadecimal, so it needs no escaping.
std::string withPageToken(std::string html, const QString& token)
{
    html.insert(headPosition(html), "\n<meta name=\"tambrix-token\" content=\"" + token.toStdString() + "\">");
    return html;
}

// The page's resource lives in a static library, whose registration the
// linker would otherwise leave out.
static void registerPageResource()
{
    Q_INIT_RESOURCE(page);
}

PageFiles PageFiles::builtIn(const QString& token)
{
    registerPageResource();
    PageFiles files;
    for (const BuiltInFile& file : builtInFiles) {
        QFile resource(QString::fromLatin1(file.resource));
        if (!resource.open(QIODevice::ReadOnly))
            continue;
        std::string body = resource.readAll().toStdString();
        if (std::string(file.type).rfind("text/html", 0) == 0)
            body = withPageToken(std::move(body), token);
        files.byPath[file.path] = File{file.type, std::move(body)};
    }
    return files;
}

const char* statusReason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

std::string PageAnswer::bytes(bool headOnly) const
{
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + statusReason(status) + "\r\n";
    out += securityFields;
    if (status == 405)
        out += "Allow: GET, HEAD\r\n";
    out += "Accept-Ranges: none\r\n";
    out += "Content-Type: " + type + "\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    out += close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    out += "\r\n";
    if (!headOnly)
        out += body;
    return out;
}

PageAnswer answerUnreadableHead(HeadState state)
{
    if (state == HeadState::TooLarge)
        return plain(431, "Request header fields too large", true);
    return plain(400, "Bad request", true);
}

PageAnswer answerPageRequest(const PageRequest& request, const PageFiles& files, const PageAccess& access)
{
    // A body is never read; the connection ends after the answer, so what
    // follows is not taken for the next request.
    const std::string* length = request.field("content-length");
    const bool hasBody = request.field("transfer-encoding") || (length && *length != "0");
    const std::string* connection = request.field("connection");
    std::string connectionValue = connection ? *connection : std::string();
    for (char& c : connectionValue)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool wantsClose = connectionValue.find("close") != std::string::npos ||
                            (request.version == "HTTP/1.0" && connectionValue.find("keep-alive") == std::string::npos);
    const bool close = hasBody || wantsClose;

    if (request.fieldCount("host") > 1)
        return plain(400, "Bad request: more than one Host field", true);
    const std::string* host = request.field("host");
    const QString hostProblem = access.hostProblem(host ? QString::fromLatin1(host->c_str()) : QString());
    if (!hostProblem.isEmpty()) {
        PageAnswer answer = plain(403, "Forbidden: " + hostProblem.toStdString(), close);
        answer.refusal = hostProblem;
        return answer;
    }
    if (request.method != "GET" && request.method != "HEAD") {
        PageAnswer answer = plain(405, "Method not allowed", true);
        return answer;
    }
    const auto found = files.byPath.find(request.path());
    if (found == files.byPath.end())
        return plain(404, "Not found", close);
    PageAnswer answer;
    answer.type = found->second.type;
    answer.body = found->second.body;
    answer.close = close;
    return answer;
}
