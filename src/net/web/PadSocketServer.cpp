#include "PadSocketServer.h"

#include "ConsoleLog.h"
#include "ControlHandler.h"
#include "HomeDirectory.h"
#include "LogHistory.h"
#include "PadGrid.h"
#include "PresetList.h"
#include "Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

namespace {

QString json(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString gridMessage(QSoundButtons& buttons)
{
    const PadGrid grid = currentPadGrid(buttons);
    QJsonArray rows;
    for (const auto& line : grid.rows) {
        QJsonArray pads;
        for (const PadCell& cell : line) {
            QJsonObject pad{{"button", cell.button}, {"label", cell.label}, {"empty", cell.empty}};
            if (!cell.pitch.isEmpty())
                pad.insert(QStringLiteral("pitch"), cell.pitch);
            pads.append(pad);
        }
        rows.append(pads);
    }
    return json({{"type", "grid"}, {"across", grid.across}, {"down", grid.down}, {"rows", rows}});
}

QString presetsMessage()
{
    QString current;
    {
        SettingsGroup group(*mainSettings, QStringLiteral("Preset"));
        current = mainSettings->value(QStringLiteral("preset")).toString();
    }
    return json({{"type", "presets"},
                 {"presets", QJsonArray::fromStringList(presetNames(homeDirectory()))},
                 {"current", current}});
}

// A datagram is at most a command, a 16-bit length and that many name bytes.
constexpr qint64 kLargestMessage = 3 + 65535;

// The small messages of every event, written out by hand: they are built once
// an event for every page, on the datagram path.
QString stateMessage(const char* type, int button, const char* field, bool value)
{
    return QLatin1String("{\"type\":\"") + QLatin1String(type) + QLatin1String("\",\"button\":") +
           QString::number(button) + QLatin1String(",\"") + QLatin1String(field) + QLatin1String("\":") +
           QLatin1String(value ? "true}" : "false}");
}

QString padMessage(int button, bool pressed)
{
    return stateMessage("pad", button, "pressed", pressed);
}

QString playingMessage(int button, bool playing)
{
    return stateMessage("playing", button, "playing", playing);
}

QString soundMessage(bool heard)
{
    return heard ? QStringLiteral("{\"type\":\"sound\",\"output\":true}")
                 : QStringLiteral("{\"type\":\"sound\",\"output\":false}");
}

// A page's pending states, one per pad and kind.
int padKey(int button)
{
    return button * 2;
}
int playingKey(int button)
{
    return button * 2 + 1;
}

QString logMessageFor(const QStringList& lines)
{
    return json({{"type", "log"}, {"lines", QJsonArray::fromStringList(lines)}});
}

} // namespace

bool originIsThePadPage(const QString& origin, int pagePort)
{
    if (origin.isEmpty())
        return true;
    const QUrl url(origin);
    return url.isValid() && url.scheme() == QLatin1String("http") && url.port() == pagePort && url.path().isEmpty() &&
           !url.host().isEmpty();
}

PadSocketServer::PadSocketServer(quint16 port, ControlHandler* handler, QSoundButtons* buttons,
                                 const QHostAddress& address, QObject* parent)
    : QObject(parent)
    , handler_(handler)
    , buttons_(buttons)
    , server_(new QWebSocketServer(QStringLiteral("Tambrix"), QWebSocketServer::NonSecureMode, this))
{
    server_->setMaxPendingConnections(kMaxPages);
    // A browser lets any web site open a WebSocket to any address, the
    // musician's own machine included, and sends the site's origin with it.
    // Only the pad page itself (served one port below, from whichever of the
    // machine's addresses it was opened on) may play the pads, or a site
    // open in a tab on the same network could. A client that is not a
    // browser sends no origin and cannot be made to connect by a site.
    connect(server_, &QWebSocketServer::originAuthenticationRequired, this,
            [pagePort = port - 1](QWebSocketCorsAuthenticator* authenticator) {
                authenticator->setAllowed(originIsThePadPage(authenticator->origin(), pagePort));
            });
    if (!server_->listen(address, port))
        return;
    connect(server_, &QWebSocketServer::newConnection, this, &PadSocketServer::accept);
    connect(handler_, &ControlHandler::padPressed, this, [this](int button) { padChanged(button, true); });
    connect(handler_, &ControlHandler::padReleased, this, [this](int button) { padChanged(button, false); });
}

PadSocketServer::~PadSocketServer()
{
    LogHistory::instance().setNotify(nullptr, nullptr);
}

bool PadSocketServer::listening() const
{
    return server_->isListening();
}

QString PadSocketServer::error() const
{
    return server_->errorString();
}

void PadSocketServer::accept()
{
    while (QWebSocket* page = server_->nextPendingConnection()) {
        page->setParent(this);
        if (pages_.size() >= kMaxPages) {
            page->close(QWebSocketProtocol::CloseCodeTooMuchData, QStringLiteral("too many pages are open"));
            page->deleteLater();
            continue;
        }
        page->setMaxAllowedIncomingMessageSize(kLargestMessage);
        page->setMaxAllowedIncomingFrameSize(kLargestMessage);
        const QString sender =
            page->peerAddress().toString() + ":" + QString::number(page->peerPort()) + QStringLiteral(" (web page)");
        Page state;
        state.name = sender;
        pages_.insert(page, state);
        connect(page, &QWebSocket::binaryMessageReceived, this, [this, sender](const QByteArray& message) {
            handler_->handleDatagram(message, [&sender]() -> const QString& { return sender; });
        });
        connect(page, &QWebSocket::disconnected, this, [this, page] { pageGone(page); });
        connect(page, &QWebSocket::bytesWritten, this, [this, page] { catchUp(page); });
        welcome(page);
        if (pages_.size() == 1) {
            // From now on the log and what plays are worth telling.
            LogHistory::instance().setNotify(this, [this] { logAdded(); });
            if (pagesOpen_)
                pagesOpen_(true);
        }
    }
}

void PadSocketServer::pageGone(QWebSocket* page)
{
    if (pages_.remove(page) && pages_.isEmpty()) {
        LogHistory::instance().setNotify(nullptr, nullptr);
        playing_.clear();
        if (pagesOpen_)
            pagesOpen_(false);
    }
    page->deleteLater();
}

void PadSocketServer::welcome(QWebSocket* page)
{
    page->sendTextMessage(presetsMessage());
    page->sendTextMessage(gridMessage(*buttons_));
    const LogHistory::Snapshot history = LogHistory::instance().snapshot();
    pages_[page].logLast = history.last;
    page->sendTextMessage(logMessageFor(history.lines));
    for (int button : held_)
        page->sendTextMessage(padMessage(button, true));
    for (int button : playing_)
        page->sendTextMessage(playingMessage(button, true));
    page->sendTextMessage(soundMessage(heard_));
}

void PadSocketServer::refreshGrid()
{
    if (pages_.isEmpty())
        return;
    broadcast(gridMessage(*buttons_));
    // A page draws a new grid with every pad at rest.
    for (int button : held_)
        sendState(padKey(button), padMessage(button, true));
    for (int button : playing_)
        sendState(playingKey(button), playingMessage(button, true));
}

void PadSocketServer::setSoundOutput(bool heard)
{
    if (heard == heard_)
        return;
    heard_ = heard;
    broadcast(soundMessage(heard));
}

void PadSocketServer::padPlaying(int button, bool playing)
{
    if (playing)
        playing_.insert(button);
    else if (!playing_.remove(button))
        return;
    if (!pages_.isEmpty())
        sendState(playingKey(button), playingMessage(button, playing));
}

void PadSocketServer::broadcast(const QString& text)
{
    for (auto it = pages_.cbegin(); it != pages_.cend(); ++it)
        sendTo(it.key(), text);
}

void PadSocketServer::sendTo(QWebSocket* page, const QString& text)
{
    if (page->bytesToWrite() > kMaxUnsent) {
        // Later, from the event loop: dropping it now would take it out
        // of the list being walked.
        if (page->state() == QAbstractSocket::ConnectedState)
            QMetaObject::invokeMethod(
                page, [page] { page->abort(); }, Qt::QueuedConnection);
        return;
    }
    page->sendTextMessage(text);
}

void PadSocketServer::padChanged(int button, bool pressed)
{
    if (pressed)
        held_.insert(button);
    else
        held_.remove(button);
    if (!pages_.isEmpty())
        sendState(padKey(button), padMessage(button, pressed));
}

bool PadSocketServer::behind(QWebSocket* page, Page& state)
{
    if (!state.pending.isEmpty())
        return true;
    if (page->bytesToWrite() <= kBehind)
        return false;
    if (!state.saidBehind) {
        state.saidBehind = true;
        logMessage("Pad page " + state.name +
                       " does not keep up: until it does, it is sent only the latest state of each pad and the "
                       "newest log lines",
                   true);
    }
    return true;
}

void PadSocketServer::sendState(int key, const QString& text)
{
    for (auto it = pages_.begin(); it != pages_.end(); ++it) {
        if (behind(it.key(), it.value())) {
            // The latest state wins: an older one waiting is left out.
            QString& waiting = it.value().pending[key];
            if (!waiting.isNull())
                ++leftOut_;
            waiting = text;
            continue;
        }
        it.key()->sendTextMessage(text);
    }
}

void PadSocketServer::catchUp(QWebSocket* page)
{
    const auto found = pages_.find(page);
    if (found == pages_.end() || page->bytesToWrite() > kBehind / 2)
        return;
    Page& state = found.value();
    if (!state.pending.isEmpty()) {
        QHash<int, QString> pending;
        pending.swap(state.pending);
        for (const QString& text : pending)
            page->sendTextMessage(text);
    }
    sendLog(page, state);
}

void PadSocketServer::sendLog(QWebSocket* page, Page& state)
{
    const LogHistory::Snapshot lines = LogHistory::instance().linesAfter(state.logLast);
    if (lines.lines.isEmpty())
        return;
    QStringList shown = lines.lines;
    if (lines.skipped > 0) {
        leftOut_ += lines.skipped;
        shown.prepend("(" + QString::number(lines.skipped) + " log lines left out: the page did not keep up)");
    }
    page->sendTextMessage(logMessageFor(shown));
    state.logLast = lines.last;
}

void PadSocketServer::logAdded()
{
    // One message for all the pages that were sent the same lines so far,
    // which is every page that keeps up.
    quint64 builtAfter = 0;
    LogHistory::Snapshot built;
    QString text;
    for (auto it = pages_.begin(); it != pages_.end(); ++it) {
        Page& state = it.value();
        if (behind(it.key(), state))
            continue;
        if (text.isNull() || builtAfter != state.logLast) {
            built = LogHistory::instance().linesAfter(state.logLast);
            builtAfter = state.logLast;
            if (built.lines.isEmpty()) {
                text.clear();
                continue;
            }
            if (built.skipped > 0) {
                sendLog(it.key(), state);
                text.clear();
                continue;
            }
            text = logMessageFor(built.lines);
        }
        it.key()->sendTextMessage(text);
        state.logLast = built.last;
    }
}
