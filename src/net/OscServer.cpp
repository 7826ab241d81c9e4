#include "OscServer.h"

#include "ConsoleLog.h"
#include "ControlHandler.h"
#include "EventModes.h"
#include "LogEscape.h"
#include "OscPacketCheck.h"
#include "UDPServer.h"
#include "Velocity.h"

#include <QSocketNotifier>

#include <sys/socket.h>
#include <sys/types.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

constexpr int kLargestButton = 65535; // what a datagram can carry

// liblo reports through a plain function without user data. Only the event
// loop thread creates servers and reads packets, so one slot for the
// message of the call in progress is enough.
QString& lastLibraryError()
{
    static QString text;
    return text;
}

void onLibraryError(int number, const char* message, const char* where)
{
    lastLibraryError() = QString::fromUtf8(message ? message : "unknown error") + " (" + QString::number(number) +
                         (where ? QStringLiteral(", ") + QString::fromUtf8(where) : QString()) + ")";
}

// liblo's arguments sit where the packet put them, on 4-byte boundaries,
// while lo_arg is a union that holds doubles: read through the union, an
// 8-byte argument is a misaligned load (undefined, and a fault on some ARM
// boards). So each is copied out byte for byte.
template<typename T> T argumentValue(const lo_arg* argument)
{
    T value;
    std::memcpy(&value, static_cast<const void*>(argument), sizeof value);
    return value;
}

// An argument that is an int, float, double, 64-bit int or boolean, as a
// finite number; false for anything else.
bool numberArgument(char type, const lo_arg* argument, double& value)
{
    switch (type) {
    case LO_INT32:
        value = argumentValue<std::int32_t>(argument);
        return true;
    case LO_INT64:
        value = static_cast<double>(argumentValue<std::int64_t>(argument));
        return true;
    case LO_FLOAT:
        value = argumentValue<float>(argument);
        return std::isfinite(value);
    case LO_DOUBLE:
        value = argumentValue<double>(argument);
        return std::isfinite(value);
    case LO_TRUE:
        value = 1;
        return true;
    case LO_FALSE:
        value = 0;
        return true;
    default:
        return false;
    }
}

// The one number of a message whose arguments are a single number.
bool singleNumber(const char* types, lo_arg** argv, int argc, double& value)
{
    return argc == 1 && numberArgument(types[0], argv[0], value);
}

// The velocity of /tambrix/pad/N: a float between 0 and 1 is how hard the pad
// was hit (TouchOSC's velocity of a push button), round(value x 127) and at
// least 1; 1, every int and every other non-zero number press at full
// velocity, as they always have.
int padVelocity(char type, double value)
{
    if ((type == LO_FLOAT || type == LO_DOUBLE) && value > 0 && value < 1)
        return clampVelocity(static_cast<int>(std::lround(value * kFullVelocity)));
    return kFullVelocity;
}

// The velocity of /tambrix/press ii: any number, rounded and brought into 1
// to 127 (bounded first, so that no double overflows the int).
int velocityNumber(double value)
{
    return clampVelocity(static_cast<int>(std::lround(std::max(-1.0, std::min(1000.0, value)))));
}

// A button number as a datagram could carry it; -1 for anything else.
int buttonNumber(double value)
{
    if (!(value >= 0 && value <= kLargestButton) || value != std::floor(value))
        return -1;
    return static_cast<int>(value);
}

// The N of /tambrix/pad/N: plain decimal digits, 0 to 65535; -1 otherwise.
int padFromPath(const QString& tail)
{
    if (tail.isEmpty() || tail.size() > 5)
        return -1;
    for (QChar c : tail)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    const int button = tail.toInt();
    return button <= kLargestButton ? button : -1;
}

QString cutShortPacket()
{
    return QStringLiteral("a malformed OSC packet: it ends inside a bundle");
}

QString senderOf(lo_message message)
{
    const lo_address source = lo_message_get_source(message);
    const char* host = source ? lo_address_get_hostname(source) : nullptr;
    const char* port = source ? lo_address_get_port(source) : nullptr;
    return QString::fromUtf8(host ? host : "?") + ":" + QString::fromUtf8(port ? port : "?") + " (OSC)";
}

} // namespace

OscServer::OscServer(quint16 port, ControlHandler* handler, QObject* parent)
    : QObject(parent)
    , handler_(handler)
{
    lastLibraryError().clear();
    server_ = lo_server_new_with_proto(QByteArray::number(port).constData(), LO_UDP, onLibraryError);
    if (!server_) {
        logMessage("Error: cannot listen for OSC on port " + QString::number(port) + ": " +
                       (lastLibraryError().isEmpty() ? QStringLiteral("unknown error") : lastLibraryError()),
                   true);
        return;
    }
    // A press must sound when it arrives: a bundle stamped for later would
    // otherwise wait in liblo's queue for a receive call that may not come.
    lo_server_enable_queue(server_, 0, 1);
    lo_server_add_method(server_, nullptr, nullptr, &OscServer::onMessage, this);
    notifier_ = new QSocketNotifier(lo_server_get_socket_fd(server_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &OscServer::readPending);
    logMessage("Listening for OSC on port " + QString::number(lo_server_get_port(server_)), true);
}

OscServer::~OscServer()
{
    delete notifier_; // before the socket it watches is closed
    if (server_)
        lo_server_free(server_);
}

void OscServer::readPending()
{
    // The packets waiting now, one at a time, as many as the UDP socket
    // handles in one turn of the event loop; the socket's notifier calls
    // again for the rest, after the other sockets had their turn. A packet
    // liblo cannot unpack is dropped by it and reported through the error
    // handler. One liblo would read past the end of is looked at first and
    // taken off the socket here, before liblo receives it.
    const int socket = lo_server_get_socket_fd(server_);
    for (int handled = 0; handled < UDPServer::kBatch; ++handled) {
        const ssize_t waiting = recv(socket, peeked_.data(), peeked_.size(), MSG_PEEK | MSG_DONTWAIT | MSG_TRUNC);
        if (waiting < 0)
            break;
        const std::size_t size = std::min(static_cast<std::size_t>(waiting), peeked_.size());
        if (oscPacketCutShort(peeked_.data(), size)) {
            recv(socket, peeked_.data(), peeked_.size(), MSG_DONTWAIT);
            ignore(cutShortPacket());
            continue;
        }
        lastLibraryError().clear();
        const int received = lo_server_recv_noblock(server_, 0);
        reportLibraryError();
        if (received <= 0)
            break;
    }
}

bool OscServer::handlePacket(const char* data, std::size_t size)
{
    if (!server_)
        return false;
    if (oscPacketCutShort(data, size)) {
        ignore(cutShortPacket());
        return false;
    }
    lastLibraryError().clear();
    // liblo's signature takes the bytes as writable, but it only reads them
    // (the fuzzer hands them in on a read-only page).
    const int used = lo_server_dispatch_data(server_, const_cast<char*>(data), size);
    reportLibraryError();
    return used > 0;
}

void OscServer::reportLibraryError()
{
    if (!lastLibraryError().isEmpty())
        ignore("a malformed OSC packet: " + lastLibraryError());
}

int OscServer::onMessage(const char* path, const char* types, lo_arg** argv, int argc, lo_message message, void* self)
{
    return static_cast<OscServer*>(self)->dispatch(path, types, argv, argc, message);
}

int OscServer::dispatch(const char* path, const char* types, lo_arg** argv, int argc, lo_message message)
{
    const QString address = QString::fromUtf8(path);
    static const QString prefix = QStringLiteral("/tambrix/");
    const QString command = address.startsWith(prefix) ? address.mid(prefix.size()) : QString();
    double value = 0;

    if (command == QLatin1String("press") && argc == 2) {
        // Pad and velocity, as a MIDI note has them: 1 to 127, what lies
        // outside brought in.
        double pad = 0, velocity = 0;
        const int button = numberArgument(types[0], argv[0], pad) ? buttonNumber(pad) : -1;
        if (button >= 0 && numberArgument(types[1], argv[1], velocity)) {
            handler_->press(button, velocityNumber(velocity));
            return 0;
        }
    } else if (command == QLatin1String("press") || command == QLatin1String("release")) {
        const int button = singleNumber(types, argv, argc, value) ? buttonNumber(value) : -1;
        if (button >= 0) {
            if (command == QLatin1String("press"))
                handler_->press(button);
            else
                handler_->release(button);
            return 0;
        }
    } else if (command.startsWith(QLatin1String("pad/"))) {
        const int button = padFromPath(command.mid(4));
        if (button >= 0 && singleNumber(types, argv, argc, value)) {
            if (value != 0)
                handler_->press(button, padVelocity(types[0], value));
            else
                handler_->release(button);
            return 0;
        }
    } else if (command == QLatin1String("preset")) {
        if (argc == 1 && types[0] == LO_STRING) {
            handler_->presetChange(QString::fromUtf8(reinterpret_cast<const char*>(argv[0])));
            return 0;
        }
    } else if (command == QLatin1String("record")) {
        if (singleNumber(types, argv, argc, value) && (value == 0 || value == 1)) {
            handler_->record(value == 1);
            return 0;
        }
    } else if (command == QLatin1String("tempo")) {
        // A tempo outside 20 to 999 changes nothing and is ignored.
        if (singleNumber(types, argv, argc, value) && handler_->setTempo(value))
            return 0;
    } else if (command == QLatin1String("hello")) {
        handler_->hello(senderOf(message));
        return 0;
    } else if (command == QLatin1String("bye")) {
        handler_->bye(senderOf(message));
        return 0;
    }
    ignore("OSC address " + address + " with arguments '" + QString::fromLatin1(types) + "'");
    return 0;
}

// What the server does not understand is dropped. A developer setting up a
// controller is told, once per kind of message, so a fader that sends fifty
// messages a second does not bury the log.
void OscServer::ignore(const QString& what)
{
    if (!buttonEvent::developerMode() || reported_.contains(what) || reported_.size() >= 256)
        return;
    reported_.insert(what);
    logMessage("Ignoring " + escapeForLog(what), true);
}
