// Control datagrams as any sender on the network may send them, through a
// real UDP socket into the real UDPServer, whose handler hands them to a real
// QSoundButtons over a preset of every kind of pad, on the sound system's
// silent output.
#include "FuzzHome.h"
#include "QSoundButtons.h"
#include "SoundSystem.h"
#include "UDPServer.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QUdpSocket>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

const char* const presetIni = "[Global]\nrows=7\ncolumns=5\n"
                              "[button1x1]\naction=play\ndata=!tone.wav\nchoke=hats\n"
                              "[button2x1]\naction=play\ndata=!tone.wav\nloop=on\nstoppolicy=2\nchannelmode=reuse\n"
                              "backwards=true\nchoke=hats\nchokefade=10000\nvelcurve=linear\n"
                              "[button3x1]\naction=stop\ndata=\"1x1,2x1,9x9,x,,1x,-1x-1\"\n"
                              "[button4x1]\naction=stopall\n"
                              "[button5x1]\naction=play\ndata=!tone.wav\nloop=bidi\nvolume=abc\npanning=7\n"
                              "stoppolicy=1\nnote=C-10\nchoke=hats\nchokefade=-1\nvelcurve=loud\n"
                              "[button1x2]\naction=play\ndata=!missing.wav\n"
                              "[button0x1]\naction=play\ndata=!tone.wav\nstoppolicy=2\n";

struct Harness
{
    int argc = 1;
    char name[16] = "fuzz-datagram";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    FuzzHome home{"[System]\ndeveloper=true\n", presetIni};
    std::unique_ptr<QSoundButtons> buttons;
    std::unique_ptr<UDPServer> server;
    QUdpSocket sender;
    QUdpSocket* serverSocket = nullptr;
    quint16 port = 0;

    Harness()
    {
        soundSystemInit(FMOD_OUTPUTTYPE_NOSOUND, 1024, 4);
        buttons = std::make_unique<QSoundButtons>(&application);
        buttons->rows = 7;
        buttons->columns = 5;
        buttons->preloadSounds();
        // A port nobody uses: the system picks one, which is then let go.
        {
            QUdpSocket probe;
            probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
            port = probe.localPort();
        }
        server = std::make_unique<UDPServer>(port, buttons.get());
        serverSocket = server->findChild<QUdpSocket*>();
    }
};

Harness* harness = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silenceConsoleLog();
    harness = new Harness; // lives until the process ends
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The largest payload a UDP datagram carries over IPv4.
    if (size > 65507 || !harness->serverSocket)
        return 0;
    harness->sender.writeDatagram(reinterpret_cast<const char*>(data), qint64(size), QHostAddress::LocalHost,
                                  harness->port);
    // Emits readyRead, which runs the server's handler on what arrived.
    harness->serverSocket->waitForReadyRead(1000);
    QCoreApplication::processEvents();
    return 0;
}
