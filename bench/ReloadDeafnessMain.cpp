// tambrix-reload-bench: how long a reload on save keeps the real server from
// answering. The server runs on a silent output; a preset.ini is saved over
// the running one (by a rename, as editors save) and hellos go to the server
// one after another, each sent once the one before was answered, until the
// reload is over. The longest wait for an answer is how long the server was
// deaf. Printed per kind of preset: a small grid, a 255 x 255 grid with a
// few pads, the same grid with every pad written, and a grid of four million
// rows (refused); and a long sample saved over the one a pad plays. The
// full grid's save is timed once more with a pad page connected, whose grid
// the reload sends again. The saves over the full grid are repeated (the
// one pad's note back and forth), and each line gives the median and the
// longest of its saves' deafness.
#include "PadPageToken.h"
#include "ServerProcess.h"
#include "TestHome.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QWebSocket>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

QByteArray grid(int columns, int rows, int padsWritten)
{
    QByteArray text = "[Global]\ncolumns=" + QByteArray::number(columns) + "\nrows=" + QByteArray::number(rows) + "\n";
    const long long pads = std::min<long long>(padsWritten, (long long)columns * rows);
    for (long long pad = 0; pad < pads; ++pad) {
        // Spread over the grid, so the last pads lie in its far corner.
        const long long button = pads == 1 ? 0 : pad * ((long long)columns * rows - 1) / (pads - 1);
        text += "[button" + QByteArray::number(button % columns + 1) + "x" + QByteArray::number(button / columns + 1) +
                "]\naction=play\ndata=!a.wav\nnote=D-5\n";
    }
    return text;
}

struct Case
{
    const char* name;
    QByteArray initial;   // the preset the server starts with
    QByteArray preset;    // the one saved over it
    const char* doneLine; // the line that ends the reload (a prefix)
    // Instead of the preset: a WAV of this many minutes (16-bit mono, about
    // 5 MiB a minute) saved over the sample of pad 1x1, made with sox.
    int sampleMinutes = 0;
    bool page = false; // a pad page is connected
    // Saves one after another, the preset and the initial one in turn.
    int saves = 1;
};

// A page connected over the pad WebSocket, within the timeout.
bool connectPage(QWebSocket& page, quint16 webPort)
{
    page.open(padSocketUrl(webPort));
    const auto until = Clock::now() + 20s;
    while (page.state() != QAbstractSocket::ConnectedState && Clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return page.state() == QAbstractSocket::ConnectedState;
}

// A long 16-bit mono sine at `path`, made with sox (a short piece repeated,
// which sox writes far faster than it synthesises).
bool makeLongSample(const QString& path, int minutes)
{
    const QString piece = path + ".piece.wav";
    const bool made =
        QProcess::execute("sox", {"-n", "-r", "44100", "-b", "16", "-c", "1", piece, "synth", "10", "sine", "440",
                                  "vol", "0.1"}) == 0 &&
        QProcess::execute("sox", {piece, "-t", "wav", path, "repeat", QString::number(minutes * 6 - 1)}) == 0;
    QFile::remove(piece);
    return made;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QByteArray small = grid(4, 4, 1);
    const QByteArray full = grid(255, 255, 65025);
    QByteArray fullOneChanged = full;
    fullOneChanged.replace(fullOneChanged.lastIndexOf("note=D-5"), 8, "note=E-5");
    // A keyword too: a change outside the pad groups, after which every pad
    // is read again (and only the one whose note changed loaded again).
    QByteArray fullGlobalChanged = fullOneChanged;
    fullGlobalChanged.replace("[Global]\n", "[Keyword]\nkit=drums\n[Global]\n");
    const Case cases[] = {
        {"4 x 4, 16 pads", small, grid(4, 4, 16), "Pre-loading sound: button=4x4 "},
        {"255 x 255, 16 pads", small, grid(255, 255, 16), "Pre-loading sound: button=255x255 "},
        {"255 x 255, every pad new", small, full, "Pre-loading sound: button=255x255 "},
        {"255 x 255 full, one pad changed", full, fullOneChanged, "Pre-loading sound: button=255x255 ", 0, false, 9},
        {"... with a page connected", full, fullOneChanged, "Pre-loading sound: button=255x255 ", 0, true, 9},
        {"... and a [Keyword] changed", full, fullGlobalChanged, "Pre-loading sound: button=255x255 ", 0, false, 5},
        {"4 x 4000000 (refused)", small, grid(4, 4000000, 16), "Error: Preset 'p' was not reloaded"},
        {"a 100 MiB sample", small, {}, "Pre-loading sound: button=1x1 ", 20},
    };
    std::printf("%-32s %12s %6s %12s %12s %10s\n", "preset saved", "file bytes", "saves", "median (ms)", "max (ms)",
                "hellos");
    for (const Case& c : cases) {
        TestHome home;
        const quint16 port = freeUdpPort();
        const quint16 webPort = c.page ? freeTcpPortPair() : 0;
        home.write("tambrix.ini", "[Preset]\npreset=p\n[Server]\nport=" + QByteArray::number(port) +
                                      "\nwebport=" + QByteArray::number(webPort) + "\n[System]\noutput=nosound\n");
        home.writeSample("p/a.wav");
        home.write("p/preset.ini", c.initial);
        ServerProcess server(home.path());
        if (server.waitForLineStartingWith("Listening on port ", 60s).isNull()) {
            std::fprintf(stderr, "the server did not start: %s\n", server.rest().toUtf8().constData());
            return 1;
        }
        QWebSocket page;
        if (c.page && !connectPage(page, webPort)) {
            std::fprintf(stderr, "no page: %s\n", server.rest().toUtf8().constData());
            return 1;
        }
        Controller controller;
        const QString hello = "Client from ::ffff:127.0.0.1:" + QString::number(controller.port()) + " said 'hello'!";
        // Answered once the event loop runs, and so once the preset is watched.
        controller.send(port, datagram({3}));
        if (!server.waitForLine(hello, 60s)) {
            std::fprintf(stderr, "no hello: %s\n", server.rest().toUtf8().constData());
            return 1;
        }
        const QString saved = home.path() + (c.sampleMinutes ? "p/a.wav" : "p/preset.ini");
        const QByteArray path = QFile::encodeName(saved);
        qint64 bytes = 0;
        std::vector<double> deafness;
        int hellos = 0;
        for (int save = 0; save < c.saves; ++save) {
            if (c.sampleMinutes) {
                if (!makeLongSample(saved + ".new", c.sampleMinutes)) {
                    std::fprintf(stderr, "sox could not make the sample\n");
                    return 1;
                }
            } else {
                home.write("p/preset.ini.new", save % 2 == 0 ? c.preset : c.initial);
            }
            bytes = QFileInfo(saved + ".new").size();
            std::rename(path + ".new", path);

            Clock::duration longest{};
            bool done = false;
            const auto until = Clock::now() + 60s;
            // Until the reload is over and one more hello came back after it.
            while (Clock::now() < until) {
                const auto sent = Clock::now();
                controller.send(port, datagram({3}));
                for (;;) {
                    const QString line = server.nextLine(30s);
                    if (line.isNull()) {
                        std::fprintf(stderr, "no answer: %s\n", server.rest().toUtf8().constData());
                        return 1;
                    }
                    if (line.startsWith(c.doneLine))
                        done = true;
                    if (line == hello)
                        break;
                }
                longest = std::max(longest, Clock::now() - sent);
                ++hellos;
                if (done)
                    break;
            }
            deafness.push_back(std::chrono::duration<double, std::milli>(longest).count());
        }
        std::sort(deafness.begin(), deafness.end());
        std::printf("%-32s %12lld %6d %12.1f %12.1f %10d\n", c.name, static_cast<long long>(bytes), c.saves,
                    deafness[deafness.size() / 2], deafness.back(), hellos);
    }
    return 0;
}
