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
        for (const PadCell& cell : line)
            pads.append(QJsonObject{{"button", cell.button},
                                    {"label", cell.label},
                                    {"empty", cell.empty},
                                    {"note", cell.note < 0 ? QJsonValue() : QJsonValue(cell.note)}});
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

// {"type":"learned","button":N,"note":M} or, when nothing was learned,
// "note":null and "error":"why".
QString learnedMessage(int button, int note, const QString& error)
{
    QJsonObject message{{"type", "learned"}, {"button", button}, {"note", note < 0 ? QJsonValue() : QJsonValue(note)}};
    if (!error.isEmpty())
        message.insert("error", error);
    return json(message);
}

// The one text message a page sends: {"type":"learn","button":N}, N from 0
// (cancel) to 65535; the button, or -1 for any other text.
int learnRequest(const QString& text)
{
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QJsonValue button = message.value(QStringLiteral("button"));
    if (message.value(QStringLiteral("type")).toString() != QLatin1String("learn") || !button.isDouble())
        return -1;
    const double number = button.toDouble();
    if (number < 0 || number > 65535 || number != static_cast<int>(number))
        return -1;
    return static_cast<int>(number);
}

// A datagram is at most a command, a 16-bit length and that many name bytes.
constexpr qint64 kLargestMessage = 3 + 65535;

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
    connect(handler_, &ControlHandler::padLearned, this,
            [this](int button, int note, const QString& error) { broadcast(learnedMessage(button, note, error)); });
    // Queued: the logging thread (whichever it is, and wherever it is in its
    // work) only posts an event; the pages are written from the event loop.
    connect(&LogHistory::instance(), &LogHistory::lineAdded, this, &PadSocketServer::addLogLine, Qt::QueuedConnection);
}

PadSocketServer::~PadSocketServer() = default;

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
        pages_.insert(page, 0);
        const QString sender =
            page->peerAddress().toString() + ":" + QString::number(page->peerPort()) + QStringLiteral(" (web page)");
        connect(page, &QWebSocket::binaryMessageReceived, this, [this, sender](const QByteArray& message) {
            handler_->handleDatagram(message, [&sender]() -> const QString& { return sender; });
        });
        connect(page, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
            const int button = learnRequest(text);
            if (button >= 0)
                handler_->learn(button);
        });
        connect(page, &QWebSocket::disconnected, this, [this, page] {
            pages_.remove(page);
            page->deleteLater();
        });
        welcome(page);
    }
}

void PadSocketServer::welcome(QWebSocket* page)
{
    page->sendTextMessage(presetsMessage());
    page->sendTextMessage(gridMessage(*buttons_));
    const LogHistory::Snapshot history = LogHistory::instance().snapshot();
    pages_[page] = history.last;
    page->sendTextMessage(json({{"type", "log"}, {"lines", QJsonArray::fromStringList(history.lines)}}));
    for (int button : held_)
        page->sendTextMessage(json({{"type", "pad"}, {"button", button}, {"pressed", true}}));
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
    broadcast(json({{"type", "pad"}, {"button", button}, {"pressed", pressed}}));
}

void PadSocketServer::addLogLine(quint64 number, const QString& line)
{
    const QString text = json({{"type", "log"}, {"lines", QJsonArray{line}}});
    for (auto it = pages_.begin(); it != pages_.end(); ++it)
        if (number > it.value()) {
            sendTo(it.key(), text);
            it.value() = number;
        }
}
