#include "PadSocketServer.h"

#include "ConsoleLog.h"
#include "ControlHandler.h"
#include "EventModes.h"
#include "HomeDirectory.h"
#include "LaunchQuantize.h"
#include "LogEscape.h"
#include "LogHistory.h"
#include "MaskedFrameRelay.h"
#include "PadGridMessage.h"
#include "PageAnswer.h"
#include "PageRequest.h"
#include "PresetList.h"
#include "SettingRead.h"
#include "Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <cmath>

namespace {

QString json(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString presetsMessage()
{
    QString current;
    {
        SettingsGroup group(*mainSettings, QStringLiteral("Preset"));
        current = settingValue(*mainSettings, Setting::presetName).toString();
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

// A text message from a page: {"type":"learn","button":N}, N from 0
// (cancel) to 65535, or {"type":"tempo","tempo":T}. Anything else is None.
struct PageRequestText
{
    enum Kind { None, Learn, Tempo } kind = None;
    int button = 0;
    double tempo = 0.0;
    bool tempoIsNumber = false;
};

// Text that is not a JSON object parses to an empty one, so its type is empty and the result stays
// None. A tempo request is reported as Tempo even when its value is no number, with tempoIsNumber
// false, so that the caller can answer it with an error.
PageRequestText pageRequestText(const QString& text)
{
    PageRequestText request;
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = message.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("tempo")) {
        const QJsonValue tempo = message.value(QStringLiteral("tempo"));
        request.kind = PageRequestText::Tempo;
        request.tempoIsNumber = tempo.isDouble();
        request.tempo = tempo.toDouble();
        return request;
    }
    const QJsonValue button = message.value(QStringLiteral("button"));
    if (type != QLatin1String("learn") || !button.isDouble())
        return request;
    const double number = button.toDouble();
    // The range is tested before the cast, because converting a double that does not fit an int is
    // undefined. The last test refuses fractions: 12.5 becomes 12, which differs, while 12.0
    // passes as button 12.
    if (number < 0 || number > 65535 || number != static_cast<int>(number))
        return request;
    request.kind = PageRequestText::Learn;
    request.button = static_cast<int>(number);
    return request;
}

// {"type":"tempo","tempo":T,"peers":N,"link":true|false}, the tempo to a
// hundredth as the log shows it; "error" when a page's tempo was refused.
QString tempoMessage(const TempoState& state, const QString& error = QString())
{
    // Rounding goes through hundredths: 120.456 becomes 12045.6, then 12046, then 120.46.
    QJsonObject message{{"type", "tempo"},
                        {"tempo", std::round(state.tempo * 100.0) / 100.0},
                        {"peers", state.peers},
                        {"link", state.link}};
    if (!error.isEmpty())
        message.insert(QStringLiteral("error"), error);
    return json(message);
}

QString waitingMessage(int button, int milliseconds)
{
    return QLatin1String("{\"type\":\"waiting\",\"button\":") + QString::number(button) + QLatin1String(",\"ms\":") +
           QString::number(milliseconds) + QLatin1Char('}');
}

// A datagram is at most a command, a 16-bit length and that many name bytes.
constexpr qint64 kLargestMessage = 3 + 65535;

// The small messages of every event, written out by hand: they are built once
// an event for every page, on the datagram path.
QString stateMessage(const char* type, int button, const char* field, bool value)
{
    // The value's text also closes the object: pad, 5, pressed and true give
    // {"type":"pad","button":5,"pressed":true}. Nothing is escaped, so type and field must be
    // plain words.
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

QString recordingMessage(bool on, const QString& file)
{
    // Built through QJsonObject, unlike the messages above, because a file name may hold quotes or
    // backslashes that need escaping.
    return json({{"type", "recording"}, {"on", on}, {"file", file}});
}

// A page's pending states, one per pad and kind, the recording's and the
// tempo's.
constexpr int recordingKey = -1;
constexpr int tempoKey = -2;
// Even keys are for pressed and odd ones for playing, so button 3 takes 6 and 7 and the two states
// never replace each other. Buttons are not negative, which leaves the negative keys free for the
// recording and the tempo.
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

// Sets up both servers, but connects signals and starts the timer only once the port is bound.
// After a failed bind the object stays idle, and listening() and error() tell the caller why.
PadSocketServer::PadSocketServer(quint16 port, ControlHandler* handler, QSoundButtons* buttons,
                                 const PageAccess& access, const QHostAddress& address, QObject* parent)
    : QObject(parent)
    , handler_(handler)
    , buttons_(buttons)
    , server_(new QWebSocketServer(QStringLiteral("Tambrix"), QWebSocketServer::NonSecureMode, this))
    , access_(access)
    , listener_(new QTcpServer(this))
    , keeper_(new QTimer(this))
{
    clock_.start();
    server_->setMaxPendingConnections(kMaxPages);
    server_->setHandshakeTimeout(kHandshakeSeconds * 1000);
    // A browser lets any web site open a WebSocket to any address, the
    // musician's own machine included, and sends the site's origin with it.
    // So the handshake is read here first, and only the pad page itself
    // (its host, its origin, its token) is handed on to the WebSocket
    // server; everyone else is answered 403. The WebSocket server listens on
    // no port of its own.
    listener_->setMaxPendingConnections(kMaxHandshakes);
    if (!listener_->listen(address, port))
        return;
    connect(listener_, &QTcpServer::newConnection, this, &PadSocketServer::screen);
    connect(keeper_, &QTimer::timeout, this, &PadSocketServer::keepUp);
    keeper_->start(1000);
    // Fires for sockets that checkHandshake handed over with handleConnection, once the WebSocket
    // server has finished their handshake.
    connect(server_, &QWebSocketServer::newConnection, this, &PadSocketServer::accept);
    // Connected whether or not a page is open, so that held_ is right when the first page arrives.
    connect(handler_, &ControlHandler::padPressed, this, [this](int button) { padChanged(button, true); });
    connect(handler_, &ControlHandler::padReleased, this, [this](int button) { padChanged(button, false); });
    connect(handler_, &ControlHandler::padLearned, this,
            [this](int button, int note, const QString& error) { broadcast(learnedMessage(button, note, error)); });
    // A tempo dragged on another peer changes many times a second: a page
    // that falls behind gets only the latest.
    connect(handler_, &ControlHandler::tempoChanged, this, [this](const TempoState& state) {
        if (!pages_.isEmpty())
            sendState(tempoKey, tempoMessage(state));
    });
}

// The history belongs to the process and outlives this object, and its callback holds this, so it
// has to be taken back here.
PadSocketServer::~PadSocketServer()
{
    LogHistory::instance().setNotify(nullptr, nullptr);
}

// Asks listener_, since server_ has no port and would say no.
bool PadSocketServer::listening() const
{
    return listener_->isListening();
}

QString PadSocketServer::error() const
{
    return listener_->errorString();
}

// Takes in new connections and holds them in handshakes_ with their arrival time until
// checkHandshake hands them on or refuses them, they disconnect, or keepUp finds them late.
void PadSocketServer::screen()
{
    while (QTcpSocket* socket = listener_->nextPendingConnection()) {
        if (handshakes_.size() >= kMaxHandshakes) {
            // The one that has taken longest makes room.
            auto oldest = handshakes_.begin();
            for (auto it = handshakes_.begin(); it != handshakes_.end(); ++it)
                if (it.value() < oldest.value())
                    oldest = it;
            QTcpSocket* late = oldest.key();
            // Taken out before the abort, which can emit disconnected at once: that handler
            // removes the socket from the same table, and the iterator would then be stale.
            handshakes_.erase(oldest);
            late->abort();
            late->deleteLater();
        }
        handshakes_.insert(socket, clock_.elapsed());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { checkHandshake(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            handshakes_.remove(socket);
            socket->deleteLater();
        });
        // Bytes that came before readyRead was connected gave no signal here, so they are looked
        // at now; otherwise a handshake that arrived whole would wait until it timed out.
        if (socket->bytesAvailable() > 0)
            checkHandshake(socket);
    }
}

// Runs at every readyRead and parses the head from its start each time, since peeking leaves the
// bytes in place. An incomplete head just waits for more; keepUp bounds how long.
void PadSocketServer::checkHandshake(QTcpSocket* socket)
{
    // A refused socket stays in handshakes_ while its answer goes out. What it still sends is
    // thrown away, so it is not judged or answered twice.
    if (!handshakes_.contains(socket) || socket->property("refused").toBool()) {
        socket->readAll();
        return;
    }
    // Peeked, not read: the WebSocket server reads the handshake itself.
    const QByteArray bytes = socket->peek(qint64(kLargestRequestHead) + 1);
    const ParsedHead head = parseRequestHead(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (head.state == HeadState::Incomplete)
        return;
    // Lines end in CR LF here, as Qt's WebSocket reads them, so that both
    // agree where the frames begin.
    const QByteArray headBytes = bytes.left(int(head.length));
    // Every CR LF holds one line feed, so the counts differ as soon as one stands alone: nine line
    // feeds with eight CR LF pairs means one bare line feed, and the head is refused.
    const bool bareLineFeed = head.state == HeadState::Complete && headBytes.count('\n') != headBytes.count("\r\n");
    if (head.state != HeadState::Complete || bareLineFeed) {
        refuseHandshake(socket, head.state == HeadState::TooLarge ? 431 : 400,
                        QStringLiteral("not a WebSocket handshake"));
        return;
    }
    const PageRequest& request = head.request;
    const std::string* host = request.field("host");
    const std::string* origin = request.field("origin");
    std::string token;
    const bool hasToken = request.queryValue("token", token);
    // The first check that fails says why.
    QString problem;
    // Beyond refusing doubled fields, this guarantees that host is not null in the origin check
    // below, which dereferences it: without exactly one Host, problem is already set and the later
    // checks are skipped.
    if (request.fieldCount("host") != 1 || request.fieldCount("origin") > 1)
        problem = QStringLiteral("more than one Host or Origin field");
    if (problem.isEmpty())
        problem = access_.hostProblem(QString::fromLatin1(host ? host->c_str() : ""));
    // A missing Origin is passed as empty text with false beside it, so that the check can tell it
    // from an Origin that was sent empty. The token goes with hasToken for the same reason.
    if (problem.isEmpty())
        problem = access_.originProblem(QString::fromLatin1(origin ? origin->c_str() : ""), origin != nullptr,
                                        QString::fromLatin1(host->c_str()));
    if (problem.isEmpty())
        problem = access_.tokenProblem(QString::fromLatin1(token.c_str()), hasToken);
    if (!problem.isEmpty()) {
        refuseHandshake(socket, 403, problem);
        return;
    }
    handshakes_.remove(socket);
    // The relay takes over the socket, so the handlers from screen must go first. The readyRead
    // one would no longer find the socket in handshakes_ and would read away the bytes meant for
    // the relay.
    socket->disconnect(this);
    auto* relay = new MaskedFrameRelay(socket, head.length, this);
    // Null means that the relay got no socket pair; it has then closed the client and deletes
    // itself, so nothing is left to do here.
    if (QTcpSocket* serverSide = relay->serverSide())
        server_->handleConnection(serverSide);
}

// Answers with a plain HTTP response and closes. The socket is not removed from handshakes_ here:
// its disconnected handler does that, or keepUp if the client does not take the answer in time.
void PadSocketServer::refuseHandshake(QTcpSocket* socket, int status, const QString& reason)
{
    if (buttonEvent::developerMode())
        logMessage("Pad page: refused a WebSocket from " + plainAddress(socket->peerAddress()).toString() + ": " +
                       escapeForLog(reason),
                   true);
    PageAnswer answer;
    answer.status = status;
    answer.type = "text/plain; charset=utf-8";
    answer.body = std::string(statusReason(status)) + ": " + reason.toStdString() + "\n";
    answer.close = true;
    const std::string bytes = answer.bytes(false);
    socket->readAll();
    socket->write(bytes.data(), qint64(bytes.size()));
    socket->setProperty("refused", true);
    // It may take its answer until its handshake time is up.
    socket->disconnectFromHost();
}

// Runs once a second. Late sockets and silent pages are first gathered in lists, because aborting
// them can change the tables being walked.
void PadSocketServer::keepUp()
{
    const qint64 now = clock_.elapsed();
    QList<QTcpSocket*> late;
    for (auto it = handshakes_.cbegin(); it != handshakes_.cend(); ++it)
        if (now - it.value() > kHandshakeSeconds * 1000)
            late.append(it.key());
    for (QTcpSocket* socket : late) {
        handshakes_.remove(socket);
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    // With a tick a second, this lets the rest run every kPingSeconds seconds. A page that answers
    // the ping has its heard time renewed by the pong handler; one that stays quiet beyond
    // kSilentSeconds is dropped.
    if (++ticks_ % kPingSeconds != 0)
        return;
    QList<QWebSocket*> silent;
    for (auto it = life_.cbegin(); it != life_.cend(); ++it) {
        if (now - it.value().heard > kSilentSeconds * 1000)
            silent.append(it.key());
        else
            it.key()->ping();
    }
    // Aborted from here, not inside a walk of the pages.
    for (QWebSocket* page : silent) {
        // Only life_ is cleared here; the disconnected handler runs pageGone, which takes the page
        // out of pages_ and deletes it.
        life_.remove(page);
        page->abort();
    }
}

void PadSocketServer::accept()
{
    while (QWebSocket* page = server_->nextPendingConnection()) {
        page->setParent(this);
        if (pages_.size() >= kMaxPages && !life_.isEmpty()) {
            // The page that has played nothing for longest makes room: a
            // newcomer is more likely a musician than a page left open.
            auto idlest = life_.begin();
            for (auto it = life_.begin(); it != life_.end(); ++it)
                if (it.value().played < idlest.value().played)
                    idlest = it;
            QWebSocket* idle = idlest.key();
            life_.erase(idlest);
            // Removed here rather than in pageGone, so that its place is free at once. When its
            // disconnected signal comes, pageGone finds nothing to remove and only schedules the
            // deletion.
            pages_.remove(idle);
            idle->close(QWebSocketProtocol::CloseCodeGoingAway,
                        QStringLiteral("too many pages are open; this one was idle longest"));
            idle->deleteLater();
        }
        page->setMaxAllowedIncomingMessageSize(kLargestMessage);
        page->setMaxAllowedIncomingFrameSize(kLargestMessage);
        const qint64 now = clock_.elapsed();
        // Entered after the search for the idlest page, so a newcomer cannot be the one that is
        // put out.
        life_.insert(page, Life{now, now});
        const QString sender =
            page->peerAddress().toString() + ":" + QString::number(page->peerPort()) + QStringLiteral(" (web page)");
        Page state;
        state.name = sender;
        pages_.insert(page, state);
        // The message is handled just like a datagram. The sender's name is given as a function
        // that returns a reference to the captured copy, so it is not built anew for each message.
        connect(page, &QWebSocket::binaryMessageReceived, this, [this, sender](const QByteArray& message) {
            handler_->handleDatagram(message, [&sender]() -> const QString& { return sender; });
        });
        connect(page, &QWebSocket::textMessageReceived, this, [this, page](const QString& text) {
            const PageRequestText request = pageRequestText(text);
            if (request.kind == PageRequestText::Learn)
                handler_->learn(request.button);
            else if (request.kind == PageRequestText::Tempo &&
                     !(request.tempoIsNumber && handler_->setTempo(request.tempo)))
                // Only the page that asked is told, and shown the tempo
                // that holds.
                sendTo(page, tempoMessage(handler_->tempo(), QStringLiteral("a tempo is a number from ") +
                                                                 QString::number(kMinTempo) + QStringLiteral(" to ") +
                                                                 QString::number(kMaxTempo)));
        });
        // Messages renew both times, a pong only heard. A page left open without use thus stays
        // connected, but becomes the first to make room when all places are taken.
        const auto played = [this, page] {
            const auto found = life_.find(page);
            if (found != life_.end())
                found->heard = found->played = clock_.elapsed();
        };
        connect(page, &QWebSocket::binaryMessageReceived, this, played);
        connect(page, &QWebSocket::textMessageReceived, this, played);
        connect(page, &QWebSocket::pong, this, [this, page] {
            const auto found = life_.find(page);
            if (found != life_.end())
                found->heard = clock_.elapsed();
        });
        connect(page, &QWebSocket::disconnected, this, [this, page] {
            life_.remove(page);
            pageGone(page);
        });
        connect(page, &QWebSocket::bytesWritten, this, [this, page] { catchUp(page); });
        // The page must be in pages_ by now, since welcome stores in its entry how far the log was
        // sent.
        welcome(page);
        if (pages_.size() == 1) {
            // From now on the log and what plays are worth telling.
            LogHistory::instance().setNotify(this, [this] { logAdded(); });
            watchWaiting(true);
            if (pagesOpen_)
                pagesOpen_(true);
        }
    }
}

// Dropping the old connection first means that calling this twice with true does not send every
// wait twice. Disconnecting a connection that was never made does nothing.
void PadSocketServer::watchWaiting(bool on)
{
    // Connected only while a page is open: the handler looks for a wait
    // only then, so a press costs nothing more without one.
    disconnect(waiting_);
    if (!on)
        return;
    waiting_ = connect(handler_, &ControlHandler::padWaiting, this, [this](int button, int milliseconds) {
        // Of no use late: a page that does not keep up is not told.
        const QString text = waitingMessage(button, milliseconds);
        for (auto it = pages_.begin(); it != pages_.end(); ++it)
            if (!behind(it.key(), it.value()))
                it.key()->sendTextMessage(text);
    });
}

void PadSocketServer::pageGone(QWebSocket* page)
{
    // The remove fails for a page that accept already put out, so the closing steps run once, when
    // the last listed page leaves.
    if (pages_.remove(page) && pages_.isEmpty()) {
        watchWaiting(false);
        LogHistory::instance().setNotify(nullptr, nullptr);
        // held_ is kept, because padChanged goes on following presses with no page open.
        playing_.clear();
        if (pagesOpen_)
            pagesOpen_(false);
    }
    page->deleteLater();
}

void PadSocketServer::welcome(QWebSocket* page)
{
    page->sendTextMessage(presetsMessage());
    page->sendTextMessage(gridMessage_.of(*buttons_, nullptr));
    const LogHistory::Snapshot history = LogHistory::instance().snapshot();
    pages_[page].logLast = history.last;
    page->sendTextMessage(logMessageFor(history.lines));
    for (int button : held_)
        page->sendTextMessage(padMessage(button, true));
    for (int button : playing_)
        page->sendTextMessage(playingMessage(button, true));
    page->sendTextMessage(soundMessage(heard_));
    page->sendTextMessage(recordingMessage(recording_, recordFile_));
    page->sendTextMessage(tempoMessage(handler_->tempo()));
}

void PadSocketServer::refreshGrid(const std::set<QString>* changedGroups)
{
    if (pages_.isEmpty()) {
        // Read anew when a page comes.
        gridMessage_ = PadGridMessage();
        return;
    }
    broadcast(gridMessage_.of(*buttons_, changedGroups));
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

void PadSocketServer::setRecording(bool on, const QString& file)
{
    // Kept even with no page open, since welcome tells it to the next one.
    recording_ = on;
    recordFile_ = file;
    if (!pages_.isEmpty())
        sendState(recordingKey, recordingMessage(on, file));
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

// For messages that go out whole or not at all. Unlike sendState it puts nothing by for later: a
// page with more than kMaxUnsent bytes unsent is disconnected instead.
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

// Tells whether a page should be passed over for now. The log line about it is written once per
// page, as saidBehind is not reset afterwards.
bool PadSocketServer::behind(QWebSocket* page, Page& state)
{
    // States still waiting count as behind even when the buffer has drained. Otherwise a release
    // could be sent directly while the older press waits, and catchUp would then send the press
    // last, leaving the pad drawn as held.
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
            // A key new to the table gives a null string, so only a state that is really replaced
            // is counted. Press, release, press on one pad while the page is behind leaves the
            // last press and adds two to leftOut_.
            if (!waiting.isNull())
                ++leftOut_;
            waiting = text;
            continue;
        }
        it.key()->sendTextMessage(text);
    }
}

// Runs whenever a page's socket has written bytes. A page falls behind above kBehind but resumes
// at half of that, so it does not flip between the two on every message.
void PadSocketServer::catchUp(QWebSocket* page)
{
    const auto found = pages_.find(page);
    if (found == pages_.end() || page->bytesToWrite() > kBehind / 2)
        return;
    Page& state = found.value();
    if (!state.pending.isEmpty()) {
        QHash<int, QString> pending;
        // Emptied before sending, so that a call coming back here meanwhile does not send the same
        // states again. The hash gives them in no fixed order, which is fine because each key
        // holds a separate state.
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

// A page that is behind keeps its logLast, so catchUp later sends it the lines passed over here.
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
                // The note about lost lines concerns this page, so sendLog builds its message, and
                // the cleared text makes the next page start afresh.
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
