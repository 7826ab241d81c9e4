#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

// The address a listening socket binds to, from the text of [Server] address:
// empty gives every local address (IPv4 and IPv6). Only numeric addresses are
// taken ("127.0.0.1", "::1", "192.168.1.20"): a host name would be looked up
// over the network at every start and could name several addresses.
// Anything else gives no address, and the caller refuses to start.
std::optional<QHostAddress> listenAddressFromText(const QString& text);
