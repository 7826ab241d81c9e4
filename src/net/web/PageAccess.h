#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>

// Who may use the pad page and its WebSocket, for one run of the server.
//
// A browser sends whatever any web site asks it to, so three checks keep
// other sites out. The Host a request names must be a name this machine is
// reached by (an IP address, localhost, its host names and their .local
// forms, or one of [Server] webhosts): a site that points a name of its own
// at this machine (DNS rebinding) sends that name and is refused. The Origin
// of a WebSocket must be the pad page itself: http, the page's port, one of
// those names or one of this machine's addresses. And the WebSocket must
// present the run's token, a random value that only the page served by this
// run carries, which no other site can read.
// One address per machine, however a socket names it: a dual-stack socket
// reports an IPv4 peer as ::ffff:a.b.c.d, which is shown and counted as
// a.b.c.d.
QHostAddress plainAddress(const QHostAddress& address);

class PageAccess
{
public:
    // names: the host names allowed besides IP addresses (compared without
    // case and without a trailing dot); ownAddresses: the addresses of this
    // machine an Origin may name.
    PageAccess(int pagePort, const QStringList& names, const QList<QHostAddress>& ownAddresses, const QString& token);

    // The names and addresses of this machine, with extraNames ([Server]
    // webhosts) added.
    static PageAccess forThisMachine(int pagePort, const QStringList& extraNames, const QString& token);

    // 32 hexadecimal digits from the system's random source.
    static QString newToken();

    // Each is empty when the value passes, else says why not.
    // host: the Host field as sent (a name or address, perhaps with a port).
    QString hostProblem(const QString& host) const;
    // origin: the Origin field as sent; an absent one (a client that is no
    // browser: no site can make one connect) passes. host: the request's
    // Host field: a page opened by an address of this machine that came up
    // since the start (a new network) is the page when it names the address
    // the request went to.
    QString originProblem(const QString& origin, bool present, const QString& host = QString()) const;
    QString tokenProblem(const QString& presented, bool present) const;

    int pagePort() const { return pagePort_; }
    const QString& token() const { return token_; }
    const QStringList& names() const { return names_; }

private:
    bool nameAllowed(const QString& name) const;
    bool originHostAllowed(const QString& host, const QString& requestHost) const;

    int pagePort_;
    QStringList names_; // lower case, no trailing dot
    QList<QHostAddress> ownAddresses_;
    QString token_;
};
