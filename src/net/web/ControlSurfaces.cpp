#include "ControlSurfaces.h"

#include "ConsoleLog.h"
#include "EventModes.h"
#include "LogEscape.h"
#include "LogHistory.h"
#include "OscServer.h"
#include "PadPageServer.h"
#include "PadSocketServer.h"
#include "PageAccess.h"
#include "SettingRead.h"
#include "Settings.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace {

// A port key of [Server]: a number from 0 to 65535, the default when the key
// is absent. A value that is no port is said and turns that way in off.
int portSetting(Setting id, int fallback)
{
    QVariant value;
    {
        SettingsGroup group(*mainSettings, QStringLiteral("Server"));
        value = settingValue(*mainSettings, id);
    }
    if (!value.isValid())
        return fallback;
    bool ok = false;
    const int port = value.toString().trimmed().toInt(&ok);
    if (ok && port >= 0 && port <= 65535)
        return port;
    logMessage("Error: [Server] " + settingName(id) + "='" + escapeForLog(value.toString()) +
                   "' is not a port number from 0 to 65535; it is off",
               true);
    return 0;
}

// The address a phone on the same network can open: the first IPv4 address
// of an interface that is up and not the loopback, else the loopback.
QString addressToOpen()
{
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries())
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                return entry.ip().toString();
    }
    return QStringLiteral("127.0.0.1");
}

// [Server] webhosts: more names the machine is reached by (a name of the
// local network's name server, a reverse proxy's), separated by commas.
QStringList webHostsSetting()
{
    QVariant value;
    {
        SettingsGroup group(*mainSettings, QStringLiteral("Server"));
        value = settingValue(*mainSettings, Setting::serverWebhosts);
    }
    QStringList names;
    for (const QString& item : value.toStringList())
        for (const QString& name : item.split(QLatin1Char(','), Qt::SkipEmptyParts))
            if (!name.trimmed().isEmpty())
                names << name.trimmed();
    return names;
}

// One token for the life of the process: a page open across a preset switch
// reconnects with the token it was served. A page from before the process
// started again has to be reloaded.
const QString& processToken()
{
    static const QString token = PageAccess::newToken();
    return token;
}

} // namespace

void keepLogForPadPage()
{
    LogHistory::instance();
}

ControlSurfaces::ControlSurfaces(ControlHandler* handler, QSoundButtons* buttons, const QHostAddress& address)
{
    int udpPort;
    {
        SettingsGroup group(*mainSettings, QStringLiteral("Server"));
        udpPort = readInt(*mainSettings, Setting::serverPort) & 0xFFFF;
    }
    const int oscPort = portSetting(Setting::serverOscport, 0);
    if (oscPort != 0 && oscPort == udpPort) {
        // Taken first, the port would keep the control socket from binding
        // and so stop the whole server.
        logMessage("Error: [Server] oscport=" + QString::number(oscPort) +
                       " is the UDP port of the control datagrams; OSC is off",
                   true);
    } else if (oscPort != 0 && address != QHostAddress(QHostAddress::Any)) {
        // The OSC library binds every address of the machine; listening
        // there would open to the whole network what [Server] address was
        // set to keep to one.
        logMessage("Error: OSC cannot listen on one address only ([Server] address=" + address.toString() +
                       "); OSC is off",
                   true);
    } else if (oscPort != 0) {
        osc_ = std::make_unique<OscServer>(static_cast<quint16>(oscPort), handler);
        if (!osc_->listening())
            osc_.reset();
    }
    if (const int port = portSetting(Setting::serverWebport, udpPort))
        startPage(port, handler, buttons, address);
}

ControlSurfaces::~ControlSurfaces() = default;

void ControlSurfaces::startPage(int port, ControlHandler* handler, QSoundButtons* buttons, const QHostAddress& address)
{
    if (port == 65535) {
        logMessage("Error: the pad page cannot use webport 65535: its WebSocket needs the port above", true);
        return;
    }
    const PageAccess access = PageAccess::forThisMachine(port, webHostsSetting(), processToken());
    page_ = std::make_unique<PadPageServer>(static_cast<quint16>(port), address, access, buttonEvent::developerMode());
    if (!page_->bound()) {
        logMessage("Error: cannot serve the pad page on port " + QString::number(port) + ": " + page_->error(), true);
        page_.reset();
        return;
    }
    socket_ = std::make_unique<PadSocketServer>(static_cast<quint16>(port + 1), handler, buttons, access, address);
    if (!socket_->listening()) {
        logMessage("Error: cannot open the pad page's WebSocket on port " + QString::number(port + 1) + ": " +
                       socket_->error(),
                   true);
        socket_.reset();
        page_.reset();
        return;
    }
    const QString host = address == QHostAddress(QHostAddress::Any) ? addressToOpen() : address.toString();
    logMessage("Pad page: open http://" + host + ":" + QString::number(port) +
                   "/ in a browser (its WebSocket is on port " + QString::number(port + 1) + ")",
               true);
}
