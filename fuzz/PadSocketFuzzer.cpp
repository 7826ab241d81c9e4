// The pad page's WebSocket as a client on the network may speak to it, over
// real TCP connections to a real PadSocketServer in this process (its gate,
// Qt's WebSocket, the message handler behind it, a real QSoundButtons over
// the silent output). The first byte picks what the rest is:
//   0: the whole conversation, raw (handshakes of any shape);
//   1: frames, raw, after a handshake that passes the gate;
//   2: one binary message (masked, as a browser sends it) after that
//      handshake: a datagram through the page's path;
//   3: the same as a text message.
#include "ControlHandler.h"
#include "FuzzHome.h"
#include "PadSocketServer.h"
#include "PageAccess.h"
#include "QSoundButtons.h"
#include "SoundSystem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

const char* const presetIni = "[Global]\nrows=2\ncolumns=2\n"
                              "[button1x1]\naction=play\ndata=!tone.wav\n"
                              "[button2x1]\naction=play\ndata=!tone.wav\nloop=on\n"
                              "[button1x2]\naction=stopall\n";
const QString token = QStringLiteral("0123456789abcdef0123456789abcdef");

struct Harness
{
    int argc = 1;
    char name[20] = "fuzz-pad-socket";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    FuzzHome home{"[System]\ndeveloper=true\n[Server]\npresetsync=false\n", presetIni};
    std::unique_ptr<QSoundButtons> buttons;
    std::unique_ptr<ControlHandler> handler;
    std::unique_ptr<PadSocketServer> server;
    quint16 port = 0;

    Harness()
    {
        soundSystemInit(FMOD_OUTPUTTYPE_NOSOUND, 1024, 4);
        buttons = std::make_unique<QSoundButtons>(&application);
        buttons->rows = 2;
        buttons->columns = 2;
        buttons->preloadSounds();
        handler = std::make_unique<ControlHandler>(buttons.get());
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            port = probe.serverPort();
        }
        const PageAccess access(port - 1, {"localhost"}, {QHostAddress("127.0.0.1")}, token);
        server = std::make_unique<PadSocketServer>(port, handler.get(), buttons.get(), access,
                                                   QHostAddress(QHostAddress::LocalHost));
    }
};

Harness* harness = nullptr;

QByteArray goodHandshake()
{
    return "GET /?token=" + token.toLatin1() + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(harness->port) +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
           "Sec-WebSocket-Version: 13\r\nOrigin: http://localhost:" +
           QByteArray::number(harness->port - 1) + "\r\n\r\n";
}

QByteArray maskedFrame(int opcode, const QByteArray& payload)
{
    QByteArray frame;
    frame.append(char(0x80 | opcode));
    const qsizetype n = payload.size();
    if (n < 126) {
        frame.append(char(0x80 | n));
    } else {
        frame.append(char(0x80 | 126));
        frame.append(char((n >> 8) & 0xff));
        frame.append(char(n & 0xff));
    }
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    frame.append(mask, 4);
    for (qsizetype i = 0; i < n; ++i)
        frame.append(char(payload.at(i) ^ mask[i % 4]));
    return frame;
}

// Runs the event loop until the server has answered and gone quiet.
void pump(QTcpSocket& client, int quietMs)
{
    QElapsedTimer timer;
    timer.start();
    qint64 lastActivity = 0;
    while (timer.elapsed() - lastActivity < quietMs && timer.elapsed() < 200) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (client.bytesAvailable() > 0) {
            client.readAll();
            lastActivity = timer.elapsed();
        }
        if (client.state() == QAbstractSocket::UnconnectedState)
            break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silenceConsoleLog();
    harness = new Harness; // lives until the process ends
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 70000 || !harness->server->listening())
        return 0;
    const int mode = data[0] % 4;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), int(size - 1));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, harness->port);
    if (!client.waitForConnected(1000))
        return 0;
    if (mode != 0) {
        client.write(goodHandshake());
        pump(client, 2);
    }
    switch (mode) {
    case 0:
    case 1:
        client.write(rest);
        break;
    case 2:
        client.write(maskedFrame(0x2, rest));
        break;
    case 3:
        client.write(maskedFrame(0x1, rest));
        break;
    }
    pump(client, 2);
    client.abort();
    QCoreApplication::processEvents();
    // Outside an event loop, what the server let go with deleteLater would
    // otherwise pile up.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
