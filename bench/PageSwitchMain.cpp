// tambrix-page-switch: how long a preset switch takes (from the preset change
// datagram to the new run's "Listening on port" line) with no page open,
// with 8 pages open (WebSocket clients that keep reading and reconnect after
// the switch, as the page does), and with 8 slow HTTP clients (one header
// line every 2 s, never the end of the head). Prints the median and the
// largest of each and how far the two with clients are from the one without.
//
// Usage: tambrix-page-switch [--switches N]   (default 15 of each)
#include "PadPageToken.h"
#include "ServerProcess.h"
#include "TestHome.h"

#include <QCoreApplication>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Returns a blocking loopback TCP socket that the caller must close, or -1 with nothing left open.
int connectTo(quint16 port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        close(fd);
    return -1;
}

// Makes one send and ignores its result: a connection the server has closed shows up later, at the
// recv in run(). Without MSG_NOSIGNAL, writing to such a connection would raise SIGPIPE and end
// the whole program.
void sendAll(int fd, const QByteArray& bytes)
{
    [[maybe_unused]] const ssize_t sent = ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
}

// Clients on a thread of their own, so they go on while the main thread
// waits on the server's output. Each one that the server closes (at a
// switch) comes back, as the page does.
class Clients
{
public:
    enum class Kind { ReadingPage, SlowHttp };

    Clients(Kind kind, quint16 webPort, int count, const QByteArray& token)
        : kind_(kind)
        , webPort_(webPort)
        , token_(token)
        , fds_(size_t(count), -1)
        , open_(size_t(count), false)
    {
        // Started in the body, when every member is initialised, because run() uses them at once.
        thread_ = std::thread([this] { run(); });
    }
    // The join must come before the closing loop: fds_ has no lock, and until the thread ends it
    // may still open, read or replace descriptors. The poll timeout of 20 ms lets the thread
    // notice stop_ soon.
    ~Clients()
    {
        stop_ = true;
        thread_.join();
        for (int fd : fds_)
            if (fd >= 0)
                close(fd);
    }
    // How many are connected (pages: past the handshake).
    int connected() const { return connected_.load(); }

private:
    void run()
    {
        auto lastLine = std::chrono::steady_clock::now();
        int line = 0;
        while (!stop_) {
            // An empty slot is tried again on each pass, which is how clients return once the
            // server listens again after a switch.
            for (size_t i = 0; i < fds_.size(); ++i)
                if (fds_[i] < 0)
                    openOne(i);
            std::vector<pollfd> ready;
            for (int fd : fds_)
                ready.push_back(pollfd{fd, POLLIN, 0});
            // poll skips entries with a negative descriptor, so empty slots can stay in the array
            // and its indexes match fds_. With every slot empty this is a 20 ms sleep between
            // connection attempts.
            poll(ready.data(), nfds_t(ready.size()), 20);
            for (size_t i = 0; i < ready.size(); ++i) {
                if (fds_[i] < 0 || !(ready[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char buffer[65536];
                // The bytes are dropped; reading only keeps the connection drained. Anything
                // beyond one buffer makes the next poll return at once.
                const ssize_t got = recv(fds_[i], buffer, sizeof buffer, 0);
                // 0 is the server's close and -1 an error; both free the slot for openOne() on the
                // next pass.
                if (got <= 0) {
                    closeOne(i);
                    continue;
                }
                // A page counts only once the server has answered its handshake with status 101.
                // The open_ flag keeps later messages from being searched or counted again.
                if (kind_ == Kind::ReadingPage && !open_[i] &&
                    std::string(buffer, size_t(got)).find(" 101 ") != std::string::npos) {
                    open_[i] = true;
                    ++connected_;
                }
            }
            if (kind_ == Kind::SlowHttp && std::chrono::steady_clock::now() - lastLine > 2s) {
                lastLine = std::chrono::steady_clock::now();
                // The number runs on across clients: with 8 connected, the first round sends
                // X-Line-1 to X-Line-8 and the next starts at 9. No blank line is ever sent, so
                // the request head stays unfinished.
                for (int fd : fds_)
                    if (fd >= 0)
                        sendAll(fd, "X-Line-" + QByteArray::number(++line) + ": slow\r\n");
            }
        }
    }
    void openOne(size_t i)
    {
        // The WebSocket port is the one after the page's port: 8001 for a page on 8000.
        const int fd = connectTo(kind_ == Kind::ReadingPage ? quint16(webPort_ + 1) : webPort_);
        if (fd < 0)
            return;
        fds_[i] = fd;
        if (kind_ == Kind::ReadingPage) {
            sendAll(fd, "GET /?token=" + token_ + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(webPort_ + 1) +
                            "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
                            "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\nOrigin: http://127.0.0.1:" +
                            QByteArray::number(webPort_) + "\r\n\r\n");
        } else {
            sendAll(fd, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
            // Counted as soon as it connects, since an unfinished request has no reply to wait
            // for.
            ++connected_;
        }
    }
    void closeOne(size_t i)
    {
        close(fds_[i]);
        fds_[i] = -1;
        // Takes back only what was counted: a page closed before its 101 never raised connected_.
        // Clearing open_ below lets the slot's next connection count again.
        if (kind_ == Kind::SlowHttp || open_[i])
            --connected_;
        open_[i] = false;
    }

    Kind kind_;
    quint16 webPort_;
    QByteArray token_;
    // Indexed by client together with open_; -1 marks a slot without a connection.
    std::vector<int> fds_;
    std::vector<bool> open_;
    // Written by the client thread and read by the main thread through connected(), hence atomic.
    std::atomic<int> connected_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Figures
{
    // Milliseconds, over the switches that completed; both stay 0 when none did.
    double median = 0;
    double largest = 0;
    int failed = 0;
};

// Times the switches one by one; a null clients skips the wait for connections.
Figures switchTimes(ServerProcess& server, quint16 port, int switches, const Clients* clients, int expected)
{
    std::vector<double> times;
    Figures figures;
    Controller phone;
    for (int i = 0; i < switches; ++i) {
        // Every client back in before the next switch.
        const auto until = std::chrono::steady_clock::now() + 5s;
        // Gives up after 5 s, so a client that cannot return delays the run but does not hang it.
        while (clients && clients->connected() < expected && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(10ms);
        // Made with and without clients alike, and before the clock is read, so it adds nothing to
        // the times.
        std::this_thread::sleep_for(200ms);
        const auto sent = ServerProcess::Clock::now();
        phone.send(port, presetChange(i % 2 == 0 ? "other" : "pads"));
        // A switch without the line within 30 s counts as failed and stays out of the median and
        // the largest.
        if (server.waitForLineStartingWith("Listening on port ", 30s).isNull()) {
            ++figures.failed;
            continue;
        }
        times.push_back(std::chrono::duration<double, std::milli>(ServerProcess::Clock::now() - sent).count());
    }
    if (times.empty())
        return figures;
    std::sort(times.begin(), times.end());
    // The upper middle for even counts: index 7 of 15 times, index 2 of 4.
    figures.median = times[times.size() / 2];
    figures.largest = times.back();
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    int switches = 15;
    // A last argument without a value is ignored, and text that is not a number becomes 0 and is
    // raised to 1.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--switches") == 0)
            switches = std::max(1, std::atoi(argv[i + 1]));

    TestHome home;
    const quint16 port = freeUdpPort();
    const quint16 webPort = freeTcpPortPair();
    home.write("tambrix.ini", "[Preset]\npreset=pads\n[Server]\nport=" + QByteArray::number(port) + "\nwebport=" +
                                  QByteArray::number(webPort) + "\npresetsync=true\n[System]\noutput=nosound\n");
    // Both presets have the same layout and one sample each, so a switch in either direction loads
    // alike.
    home.writeSample("pads/tone.wav");
    home.write("pads/preset.ini", "[Global]\ncolumns=4\nrows=4\n[button1x1]\naction=play\ndata=!tone.wav\n");
    home.writeSample("other/tone.wav");
    home.write("other/preset.ini", "[Global]\ncolumns=4\nrows=4\n[button1x1]\naction=play\ndata=!tone.wav\n");
    ServerProcess server(home.path());
    if (server.waitForLineStartingWith("Listening on port ").isNull()) {
        std::fprintf(stderr, "the server did not start:\n%s\n", server.rawOutput().constData());
        return 1;
    }
    // Fetched once and used for every handshake, including those after a switch.
    const QByteArray token = padPageToken(webPort).toLatin1();
    if (token.isEmpty()) {
        std::fprintf(stderr, "the page carries no token\n");
        return 1;
    }

    const Figures none = switchTimes(server, port, switches, nullptr, 0);
    Figures pages;
    {
        // The scope ends these clients, joined and closed, before the slow ones start, so the two
        // loads never overlap.
        const Clients readers(Clients::Kind::ReadingPage, webPort, 8, token);
        pages = switchTimes(server, port, switches, &readers, 8);
    }
    Figures slow;
    {
        const Clients loiterers(Clients::Kind::SlowHttp, webPort, 8, token);
        slow = switchTimes(server, port, switches, &loiterers, 8);
    }

    std::printf("Preset switch, from the preset change datagram to \"Listening on port\" (%d switches each):\n",
                switches);
    const auto row = [](const char* what, const Figures& f) {
        std::printf("  %-28s median %7.1f ms   largest %7.1f ms%s\n", what, f.median, f.largest,
                    f.failed ? "   (some never came back)" : "");
    };
    row("no page open", none);
    row("8 pages open", pages);
    row("8 slow HTTP clients", slow);
    // Faster counts like slower: medians of 400, 430 and 380 ms give max(30, 20) = 30 ms.
    const double worst = std::max(std::abs(pages.median - none.median), std::abs(slow.median - none.median));
    std::printf("  the clients change the median by at most %.1f ms (%s 50 ms)\n", worst,
                worst < 50 ? "under" : "NOT under");
    // Only failed switches set the exit status; the 50 ms comparison is just printed.
    return none.failed + pages.failed + slow.failed == 0 ? 0 : 1;
}
