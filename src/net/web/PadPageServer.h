#pragma once

#include <QHostAddress>

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

// Serves the pad page's files over HTTP from a thread of its own, so a slow
// or hostile browser never holds up the event loop. The files are the ones
// built into the binary; every other path is answered 404, and requests the
// HTTP library cannot parse are answered with an error by it.
class PadPageServer
{
public:
    // Binds the port on every address; bound() tells whether it worked, and
    // error() says why not.
    // address: every local address when it is QHostAddress::Any.
    PadPageServer(quint16 port, const QHostAddress& address);
    ~PadPageServer();

    PadPageServer(const PadPageServer&) = delete;
    PadPageServer& operator=(const PadPageServer&) = delete;

    bool bound() const { return bound_; }
    QString error() const { return error_; }

private:
    struct Asset
    {
        std::string type;
        std::string body;
    };

    std::map<std::string, Asset> assets_; // read before the thread starts, then only read
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    std::atomic<bool> finished_{false};
    bool bound_ = false;
    QString error_;
};
