#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <vector>

#include <lo/lo.h>

class ControlHandler;
class QSocketNotifier;

// OSC over UDP, for the controllers musicians already own (TouchOSC, Open
// Stage Control, a DAW's OSC out). liblo reads and unpacks the packets, but on
// the server's event loop: its socket is watched by a notifier, not by a
// thread of liblo's, so an OSC press is handled like any other, in turn.
//
//   /tambrix/press i, /tambrix/release i  press or release button i
//   /tambrix/press ii                     press button i at a velocity, 1 to 127
//   /tambrix/pad/N f|i                    non-zero presses N, zero releases it;
//                                         a float between 0 and 1 is the velocity
//   /tambrix/preset s                     asks for preset s
//   /tambrix/hello, /tambrix/bye          the greeting and farewell lines
//
// Bundles are unpacked and their messages handled at once, whatever their
// time tag says. Anything else is ignored; in developer mode an unknown
// address is logged the first time it arrives.
class OscServer : public QObject
{
    Q_OBJECT

public:
    // Binds the UDP port and logs "Listening for OSC on port N", or the
    // reason it cannot, in which case listening() is false and the server
    // goes on without OSC.
    OscServer(quint16 port, ControlHandler* handler, QObject* parent = nullptr);
    ~OscServer() override;

    OscServer(const OscServer&) = delete;
    OscServer& operator=(const OscServer&) = delete;

    bool listening() const { return server_ != nullptr; }

    // One packet, message or bundle, as if it had just arrived on the
    // socket: liblo unpacks it and its messages go to the handler the same
    // way, a malformed one is reported the same way. What the fuzzer feeds;
    // false when nothing could be dispatched (or there is no server).
    bool handlePacket(const char* data, std::size_t size);

private:
    void readPending();
    void reportLibraryError();
    int dispatch(const char* path, const char* types, lo_arg** argv, int argc, lo_message message);
    void ignore(const QString& what);
    static int onMessage(const char* path, const char* types, lo_arg** argv, int argc, lo_message message, void* self);

    ControlHandler* handler_; // not owned
    lo_server server_ = nullptr;
    QSocketNotifier* notifier_ = nullptr; // a child of this object
    QSet<QString> reported_;
    // A look at the next packet before liblo takes it, as large as liblo's
    // own receive buffer.
    std::vector<char> peeked_ = std::vector<char>(LO_MAX_UDP_MSG_SIZE);
};
