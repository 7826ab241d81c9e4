#pragma once

#include <QHostAddress>

#include <memory>

class ControlHandler;
class OscServer;
class PadPageServer;
class PadSocketServer;
class QSoundButtons;

// The ways in beside the UDP socket, for one run: OSC on [Server] oscport
// (default 0, off) and the pad page on [Server] webport (default: the same
// number as port; 0 turns it off), with its WebSocket one port above. All of
// them hand their commands to the UDP socket's handler. One that cannot
// start says why and the server runs on without it.
class ControlSurfaces
{
public:
    // address: where the UDP socket listens ([Server] address); every local
    // address when it is QHostAddress::Any.
    ControlSurfaces(ControlHandler* handler, QSoundButtons* buttons, const QHostAddress& address);
    ~ControlSurfaces();

    ControlSurfaces(const ControlSurfaces&) = delete;
    ControlSurfaces& operator=(const ControlSurfaces&) = delete;

    // The pad page's WebSocket, to tell it what plays; null when it is off.
    PadSocketServer* pages() const { return socket_.get(); }

private:
    void startPage(int port, ControlHandler* handler, QSoundButtons* buttons, const QHostAddress& address);

    std::unique_ptr<OscServer> osc_;
    std::unique_ptr<PadSocketServer> socket_;
    std::unique_ptr<PadPageServer> page_;
};

// Starts keeping the log's recent lines for the pad page; call it once, first.
void keepLogForPadPage();
