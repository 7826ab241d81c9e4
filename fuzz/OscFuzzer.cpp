// OSC packets as any sender on the network may send them: one message or one
// bundle (nested bundles too), unpacked by liblo in the real OscServer and
// handed by its dispatch to a real ControlHandler over a real QSoundButtons,
// on the sound system's silent output. The server's socket is bound but
// unused: the packet goes straight to the same unpacking a received one
// takes.
//
// liblo itself is the system's library, built without the sanitizers, so a
// read past the packet's end in there would pass unseen: the packet is
// placed so that it ends where an inaccessible page begins, and the pages it
// lies on are read-only, so reading too far or writing into it stops the
// run at once.
#include "ControlHandler.h"
#include "FuzzHome.h"
#include "OscServer.h"
#include "QSoundButtons.h"
#include "SoundSystem.h"

#include <QCoreApplication>
#include <QDir>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

const char* const presetIni = "[Global]\nrows=2\ncolumns=3\n"
                              "[button1x1]\naction=play\ndata=!tone.wav\nchoke=hats\n"
                              "[button2x1]\naction=play\ndata=!tone.wav\nloop=on\nstoppolicy=2\nchoke=hats\n"
                              "[button3x1]\naction=stop\ndata=\"1x1,2x1\"\n"
                              "[button1x2]\naction=stopall\n"
                              "[button2x2]\naction=play\ndata=!tone.wav\nvelcurve=linear\n";

// The largest payload a UDP datagram carries over IPv4.
constexpr size_t kLargestPacket = 65507;

// Room for the largest packet, followed by a page nobody may touch.
class GuardedPacket
{
public:
    GuardedPacket()
        : page_(static_cast<size_t>(sysconf(_SC_PAGESIZE)))
        , room_((kLargestPacket + page_ - 1) / page_ * page_)
    {
        void* start = mmap(nullptr, room_ + page_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (start == MAP_FAILED)
            std::abort();
        base_ = static_cast<char*>(start);
    }

    GuardedPacket(const GuardedPacket&) = delete;
    GuardedPacket& operator=(const GuardedPacket&) = delete;

    ~GuardedPacket() { munmap(base_, room_ + page_); }

    // The bytes, read-only, ending right before the guard page.
    const char* place(const uint8_t* data, size_t size)
    {
        char* packet = base_ + room_ - size;
        char* first = base_ + (room_ - size) / page_ * page_;
        const size_t length = static_cast<size_t>(base_ + room_ - first);
        if (mprotect(base_, room_, PROT_NONE) != 0 || mprotect(first, length, PROT_READ | PROT_WRITE) != 0)
            std::abort();
        if (size > 0)
            std::memcpy(packet, data, size);
        if (mprotect(first, length, PROT_READ) != 0)
            std::abort();
        return packet;
    }

private:
    size_t page_;
    size_t room_;
    char* base_ = nullptr;
};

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
    GuardedPacket packet;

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
    // ... and so would its home, with the recordings /tambrix/record made.
    std::atexit([] { QDir(harness->home.home()).removeRecursively(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kLargestPacket || !harness->server->listening())
        return 0;
    harness->server->handlePacket(harness->packet.place(data, size), size);
    // What the handler left for the event loop (deferred deletes, signals).
    QCoreApplication::processEvents();
    return 0;
}
