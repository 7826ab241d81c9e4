// OSC packets as any sender on the network may send them: one message or one
// bundle (nested bundles too), unpacked by liblo in the real OscServer and
// handed by its dispatch to a real ControlHandler over a real QSoundButtons,
// on the sound system's silent output. The server's socket is bound but
// unused: the packet goes straight to the same unpacking a received one
// takes.
#include "ControlHandler.h"
#include "FuzzHome.h"
#include "OscServer.h"
#include "QSoundButtons.h"
#include "SoundSystem.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

const char* const presetIni = "[Global]\nrows=2\ncolumns=3\n"
                              "[button1x1]\naction=play\ndata=!tone.wav\nchoke=hats\n"
                              "[button2x1]\naction=play\ndata=!tone.wav\nloop=on\nstoppolicy=2\nchoke=hats\n"
                              "[button3x1]\naction=stop\ndata=\"1x1,2x1\"\n"
                              "[button1x2]\naction=stopall\n"
                              "[button2x2]\naction=play\ndata=!tone.wav\nvelcurve=linear\n";

struct Harness
{
    int argc = 1;
    char name[16] = "fuzz-osc";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    // /tambrix/record writes its files into the home's recordings/.
    FuzzHome home{"[System]\ndeveloper=true\n[Server]\npresetsync=false\n", presetIni};
    std::unique_ptr<QSoundButtons> buttons;
    std::unique_ptr<ControlHandler> handler;
    std::unique_ptr<OscServer> server;

    Harness()
    {
        soundSystemInit(FMOD_OUTPUTTYPE_NOSOUND, 1024, 4);
        buttons = std::make_unique<QSoundButtons>(&application);
        buttons->rows = 2;
        buttons->columns = 3;
        buttons->preloadSounds();
        handler = std::make_unique<ControlHandler>(buttons.get());
        // Port 0: the system picks a free one.
        server = std::make_unique<OscServer>(0, handler.get());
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
    if (size > 65507 || !harness->server->listening())
        return 0;
    harness->server->handlePacket(reinterpret_cast<const char*>(data), size);
    // What the handler left for the event loop (deferred deletes, signals).
    QCoreApplication::processEvents();
    return 0;
}
