#include "PadPageServer.h"

#include <QFile>

#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// The page's files in the resource, by the path the browser asks for.
struct PageFile
{
    const char* path;
    const char* resource;
    const char* type;
};

const PageFile pageFiles[] = {
    {"/", ":/page/index.html", "text/html; charset=utf-8"},
    {"/index.html", ":/page/index.html", "text/html; charset=utf-8"},
    {"/pad.css", ":/page/pad.css", "text/css; charset=utf-8"},
    {"/pad.js", ":/page/pad.js", "text/javascript; charset=utf-8"},
    {"/icon.svg", ":/page/icon.svg", "image/svg+xml"},
};

// Nothing from elsewhere is loaded or framed; the script talks only to this
// server's WebSocket, which is on another port and so needs its own entry.
const char* const securityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src ws: wss:; "
    "frame-ancestors 'none'; base-uri 'none'; form-action 'none'";

void tryBind(httplib::Server& server, quint16 port, const QHostAddress& address, bool& bound)
{
    if (address != QHostAddress(QHostAddress::Any)) {
        bound = server.bind_to_port(address.toString().toStdString(), port);
        return;
    }
    // "::" takes IPv4 as well on a system that maps it (Linux does by
    // default), like the UDP socket; a system without IPv6 gets IPv4 only.
    bound = server.bind_to_port("::", port) || server.bind_to_port("0.0.0.0", port);
}

} // namespace

// The page's resource lives in a static library, whose registration the
// linker would otherwise leave out.
static void registerPageResource()
{
    Q_INIT_RESOURCE(page);
}

PadPageServer::PadPageServer(quint16 port, const QHostAddress& address)
    : server_(std::make_unique<httplib::Server>())
{
    registerPageResource();
    for (const PageFile& file : pageFiles) {
        QFile resource(QString::fromLatin1(file.resource));
        if (resource.open(QIODevice::ReadOnly))
            assets_[file.path] = Asset{file.type, resource.readAll().toStdString()};
    }

    httplib::Server& server = *server_;
    // A request is a line and a few headers: anything large is not for us,
    // and a client that sends nothing is dropped soon.
    server.set_payload_max_length(16 * 1024);
    server.set_read_timeout(5, 0);
    server.set_write_timeout(5, 0);
    server.set_keep_alive_max_count(20);
    server.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
        const auto found = assets_.find(request.path);
        if (found == assets_.end()) {
            response.status = 404;
            response.set_content("Not found\n", "text/plain; charset=utf-8");
            return;
        }
        response.set_header("Cache-Control", "no-cache");
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_header("Content-Security-Policy", securityPolicy);
        response.set_header("Referrer-Policy", "no-referrer");
        response.set_content(found->second.body, found->second.type.c_str());
    });

    errno = 0;
    tryBind(server, port, address, bound_);
    if (!bound_) {
        error_ = errno ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("the port cannot be bound");
        return;
    }
    thread_ = std::thread([this] {
        server_->listen_after_bind();
        finished_ = true;
    });
}

PadPageServer::~PadPageServer()
{
    if (!thread_.joinable())
        return;
    // stop() only takes once the thread has begun listening; until then it
    // is asked again.
    while (!finished_) {
        server_->stop();
        if (!finished_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    thread_.join();
}
