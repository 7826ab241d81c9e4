#pragma once

#include "PageAccess.h"

#include <QHostAddress>
#include <QString>
#include <QtGlobal>

#include <memory>

class PageConnections;
class QThread;

// Serves the pad page's files over HTTP from a thread of its own, so a slow
// or hostile client never holds up the event loop. The files are the ones
// built into the binary; every other path is answered 404.
//
// Nothing a client does can hold the server: the thread never blocks on a
// client (its sockets are non-blocking, on an event loop of its own), every
// request has a few seconds to arrive whole, an idle connection a few
// seconds to ask again, and teardown closes every connection at once rather
// than waiting for any. The connections are capped per address and in all;
// at the cap the oldest idle one makes room for the newcomer.
class PadPageServer
{
public:
    // Binds the port for itself alone; bound() tells whether it worked, and
    // error() says why not. address: every local address when it is
    // QHostAddress::Any. developer: refusals are logged.
    PadPageServer(quint16 port, const QHostAddress& address, const PageAccess& access, bool developer);
    ~PadPageServer();

    PadPageServer(const PadPageServer&) = delete;
    PadPageServer& operator=(const PadPageServer&) = delete;

    bool bound() const { return bound_; }
    QString error() const { return error_; }

    // Connections at once, from one address and in all.
    static constexpr int kMaxPerAddress = 32;
    static constexpr int kMaxConnections = 128;
    // Seconds a request has to arrive whole, and an idle connection to ask
    // again, before it is closed; requests on one connection.
    static constexpr int kRequestSeconds = 5;
    static constexpr int kIdleSeconds = 5;
    static constexpr int kRequestsPerConnection = 100;

private:
    std::unique_ptr<QThread> thread_;
    PageConnections* connections_ = nullptr; // lives in thread_
    bool bound_ = false;
    QString error_;
};
