// What a hostile or careless peer can do to the pad page, against the real
// server with real sockets: slow, idle, keep-alive and half-open clients
// across a preset switch and a stop, a thousand idle connections, a port
// another program holds, and requests from other sites (a foreign origin, a
// rebinding host name, a missing or wrong token).
#include "PadPageClient.h"
#include "PadPageToken.h"
#include "ServerProcess.h"
#include "TestHome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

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

void sendAll(int fd, const QByteArray& bytes)
{
    [[maybe_unused]] const ssize_t sent = ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
}

// The clients that used to hold the page server's teardown: each on a
// socket of its own, fed from a thread of the test, so they go on while
// the test waits on the server.
class Loiterers
{
public:
    Loiterers(quint16 webPort, int each)
    {
        for (int i = 0; i < each; ++i) {
            // Slow: one header line every 2 s, never the blank line.
            slow_.push_back(connectTo(webPort));
            sendAll(slow_.back(), "GET / HTTP/1.1\r\n");
            // Idle: connected, silent.
            quiet_.push_back(connectTo(webPort));
            // Keep-alive: asked once, kept open.
            quiet_.push_back(connectTo(webPort));
            sendAll(quiet_.back(), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
            // Half-open: a request begun, then its sending side shut.
            quiet_.push_back(connectTo(webPort));
            sendAll(quiet_.back(), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-A: b");
            shutdown(quiet_.back(), SHUT_WR);
            // Slow WebSocket handshakes.
            slow_.push_back(connectTo(webPort + 1));
            sendAll(slow_.back(), "GET / HTTP/1.1\r\n");
        }
        feeder_ = std::thread([this] {
            int line = 0;
            while (!stop_) {
                for (int i = 0; i < 20 && !stop_; ++i)
                    std::this_thread::sleep_for(100ms);
                for (int fd : slow_)
                    sendAll(fd, "X-Line-" + QByteArray::number(line) + ": slow\r\n");
                ++line;
            }
        });
    }
    ~Loiterers()
    {
        stop_ = true;
        feeder_.join();
        for (int fd : slow_)
            close(fd);
        for (int fd : quiet_)
            close(fd);
    }

private:
    std::vector<int> slow_;
    std::vector<int> quiet_;
    std::atomic<bool> stop_{false};
    std::thread feeder_;
};

// The whole answer to one request on a fresh connection, or what came until
// the server closed or went quiet.
QByteArray exchange(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return "no connection";
    socket.write(request);
    QByteArray answer;
    while (socket.waitForReadyRead(1000))
        answer += socket.readAll();
    return answer;
}

QByteArray statusLine(const QByteArray& answer)
{
    return answer.left(answer.indexOf("\r\n"));
}

QByteArray handshake(const QByteArray& target, const QByteArray& host, const QByteArray& origin)
{
    return "GET " + target + " HTTP/1.1\r\nHost: " + host +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
           (origin.isEmpty() ? QByteArray() : "Origin: " + origin + "\r\n") + "\r\n";
}

class PadPageGuard : public testing::Test
{
protected:
    void SetUp() override
    {
        port = freeUdpPort();
        webPort = freeTcpPortPair();
        ASSERT_NE(webPort, 0);
        home.write("tambrix.ini", "[Preset]\npreset=pads\n[Server]\nport=" + QByteArray::number(port) +
                                      "\nwebport=" + QByteArray::number(webPort) +
                                      "\nwebhosts=studio.example, Stage.Example.\n"
                                      "[System]\noutput=nosound\ndeveloper=true\n");
        home.write("pads/preset.ini", "[Global]\ncolumns=2\nrows=2\n");
        home.write("other/preset.ini", "[Global]\ncolumns=3\nrows=1\n");
        server = std::make_unique<ServerProcess>(home.path());
        ASSERT_FALSE(server->waitForLineStartingWith("Listening on port ").isNull()) << server->rawOutput().constData();
    }

    QByteArray webHost() const { return "127.0.0.1:" + QByteArray::number(webPort); }
    QByteArray socketHost() const { return "127.0.0.1:" + QByteArray::number(webPort + 1); }
    QByteArray pageOrigin(const QByteArray& host = "127.0.0.1") const
    {
        return "http://" + host + ":" + QByteArray::number(webPort);
    }

    TestHome home;
    quint16 port = 0;
    quint16 webPort = 0;
    std::unique_ptr<ServerProcess> server;
};

// A switch while clients hold connections in every way a client can: the
// new run is up long before any of them would have let go (the slow ones
// would hold a connection for as long as they like).
TEST_F(PadPageGuard, APresetSwitchDoesNotWaitForSlowOrIdleClients)
{
    const Loiterers clients(webPort, 8);
    std::this_thread::sleep_for(300ms); // all of them taken in
    Controller phone;
    phone.send(port, presetChange("other"));
    ASSERT_TRUE(server->waitForLine("Restarting...")) << server->rest().toStdString();
    const auto restarting = ServerProcess::Clock::now();
    EXPECT_FALSE(server->waitForLineStartingWith("Listening on port ", 3s).isNull()) << server->rest().toStdString();
    EXPECT_LT(ServerProcess::Clock::now() - restarting, 3s);
    // And the new run serves the page at once.
    EXPECT_EQ(statusLine(exchange(webPort, "GET / HTTP/1.1\r\nHost: " + webHost() + "\r\n\r\n")), "HTTP/1.1 200 OK");
}

TEST_F(PadPageGuard, SigtermEndsTheServerWhileClientsHoldConnections)
{
    const Loiterers clients(webPort, 8);
    std::this_thread::sleep_for(300ms);
    server->sendSignal(SIGTERM);
    const std::optional<int> status = server->waitForEnd(3s);
    ASSERT_TRUE(status.has_value()) << "still running 3 s after SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM);
}

// One peer opens a thousand connections and says nothing: the next visitor
// (from the same address, the hardest case) still gets the page, and its
// WebSocket.
TEST_F(PadPageGuard, AThousandIdleConnectionsDoNotShutThePage)
{
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
    setrlimit(RLIMIT_NOFILE, &limit);
    std::vector<int> idle;
    for (int i = 0; i < 1000; ++i) {
        const int fd = connectTo(webPort);
        if (fd >= 0)
            idle.push_back(fd);
    }
    EXPECT_GE(idle.size(), 900u);
    const QByteArray page = exchange(webPort, "GET / HTTP/1.1\r\nHost: " + webHost() + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(statusLine(page), "HTTP/1.1 200 OK");
    PadPageClient socket(webPort);
    EXPECT_TRUE(socket.connected());
    for (int fd : idle)
        close(fd);
}

// Who may talk to the page and its WebSocket. Allowed: the page's own
// addresses and names, [Server] webhosts in any case. Refused with the
// reason: a host name pointed at this machine by someone else's name server
// (DNS rebinding), another site's origin on the page's port, a missing or
// wrong token.
TEST_F(PadPageGuard, OnlyThePadPageItselfGetsIn)
{
    const QByteArray token = padPageToken(webPort).toLatin1();
    ASSERT_EQ(token.size(), 32);
    const QByteArray withToken = "/?token=" + token;
    const QByteArray wp = QByteArray::number(webPort);
    struct Case
    {
        const char* what;
        bool socket;
        QByteArray target, host, origin;
        QByteArray status;
        const char* reason; // in the answer and the log
    };
    const Case cases[] = {
        {"page by address", false, "/", webHost(), "", "HTTP/1.1 200 OK", nullptr},
        {"page by localhost", false, "/", "localhost:" + wp, "", "HTTP/1.1 200 OK", nullptr},
        {"page by IPv6 address", false, "/", "[::1]:" + wp, "", "HTTP/1.1 200 OK", nullptr},
        {"page by this machine's .local name", false, "/", QHostInfo::localHostName().toLatin1() + ".local:" + wp, "",
         "HTTP/1.1 200 OK", nullptr},
        {"page by a webhosts name", false, "/", "STUDIO.example:" + wp, "", "HTTP/1.1 200 OK", nullptr},
        {"page by a rebinding name", false, "/", "rebind.example:" + wp, "", "HTTP/1.1 403 Forbidden",
         "host name 'rebind.example' is not one this machine is reached by"},
        {"page without a host", false, "/", "", "", "HTTP/1.1 403 Forbidden", "the request names no host"},
        {"socket from the page", true, withToken, socketHost(), pageOrigin("localhost"),
         "HTTP/1.1 101 Switching Protocols", nullptr},
        {"socket from a webhosts page", true, withToken, "stage.example:" + wp, pageOrigin("stage.example"),
         "HTTP/1.1 101 Switching Protocols", nullptr},
        {"socket from a foreign origin on the page's port", true, withToken, socketHost(), pageOrigin("evil.example"),
         "HTTP/1.1 403 Forbidden", "origin 'http://evil.example:"},
        {"socket from another port", true, withToken, socketHost(), "http://127.0.0.1:8080", "HTTP/1.1 403 Forbidden",
         "is not the pad page's port"},
        {"socket from a rebinding page", true, withToken, "rebind.example:" + wp, pageOrigin("rebind.example"),
         "HTTP/1.1 403 Forbidden", "host name 'rebind.example' is not one"},
        {"socket without a token", true, "/", socketHost(), pageOrigin(), "HTTP/1.1 403 Forbidden", "no token"},
        {"socket with a wrong token", true, "/?token=0123456789abcdef0123456789abcdef", socketHost(), pageOrigin(),
         "HTTP/1.1 403 Forbidden", "wrong token"},
        {"socket with a token cut short", true, withToken.left(withToken.size() - 1), socketHost(), pageOrigin(),
         "HTTP/1.1 403 Forbidden", "wrong token"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray request = c.socket ? handshake(c.target, c.host, c.origin)
                                            : "GET " + c.target + " HTTP/1.1\r\n" +
                                                  (c.host.isEmpty() ? QByteArray() : "Host: " + c.host + "\r\n") +
                                                  "Connection: close\r\n\r\n";
        const QByteArray answer = exchange(c.socket ? webPort + 1 : webPort, request);
        EXPECT_EQ(statusLine(answer), c.status) << answer.constData();
        if (c.reason) {
            EXPECT_TRUE(answer.contains(c.reason)) << answer.constData();
            const QString line = server->waitForLineStartingWith(c.socket ? "Pad page: refused a WebSocket from "
                                                                          : "Pad page: refused a request from ");
            EXPECT_TRUE(line.contains(c.reason)) << line.toStdString();
        }
    }
}

// Every answer carries the page's security fields; a Range is answered with
// the whole file; a body is never taken for the next request.
TEST_F(PadPageGuard, AnswersFollowTheBook)
{
    const QByteArray whole =
        exchange(webPort, "GET /pad.css HTTP/1.1\r\nHost: " + webHost() + "\r\nConnection: close\r\n\r\n");
    ASSERT_EQ(statusLine(whole), "HTTP/1.1 200 OK");
    const qsizetype cssLength = whole.size() - whole.indexOf("\r\n\r\n") - 4;
    // As many parts as fit in a head are answered with the whole file once;
    // more are refused with the head.
    QByteArray ranges = "bytes=0-0";
    for (int i = 1; i < 1000; ++i)
        ranges += ",0-" + QByteArray::number(i % 9);
    QByteArray moreRanges = ranges;
    for (int i = 1000; i < 3000; ++i)
        moreRanges += ",0-" + QByteArray::number(i % 9);
    struct Case
    {
        QByteArray request;
        QByteArray status;
    };
    const Case cases[] = {
        {"GET /nothing HTTP/1.1\r\nHost: " + webHost() + "\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"GET / HTTP/1.1\r\nHost: evil.example\r\n\r\n", "HTTP/1.1 403 Forbidden"},
        {"DELETE / HTTP/1.1\r\nHost: " + webHost() + "\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
        {"GET / HTTP/1.1\r\nHost : x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET / HTTP/1.1\r\nHost: a\r\n folded\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET / HTTP/2.0\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET / HTTP/1.1\r\nX: " + QByteArray(9000, 'a') + "\r\n\r\n", "HTTP/1.1 431 Request Header Fields Too Large"},
        {"GET /pad.css HTTP/1.1\r\nHost: " + webHost() + "\r\nRange: " + ranges + "\r\n\r\n", "HTTP/1.1 200 OK"},
        {"GET /pad.css HTTP/1.1\r\nHost: " + webHost() + "\r\nRange: " + moreRanges + "\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.left(60).constData());
        const QByteArray answer = exchange(webPort, c.request);
        EXPECT_EQ(statusLine(answer), c.status) << answer.left(300).constData();
        for (const char* field : {"Content-Security-Policy: default-src 'none'", "X-Content-Type-Options: nosniff",
                                  "X-Frame-Options: DENY", "Referrer-Policy: no-referrer"})
            EXPECT_TRUE(answer.contains(field)) << field;
        if (c.request.contains("Range:") && c.status.endsWith("OK")) {
            EXPECT_TRUE(answer.contains("Content-Length: " + QByteArray::number(cssLength) + "\r\n"));
            EXPECT_FALSE(answer.contains("multipart"));
        }
    }
    // Two requests in one write, the first with a body: one answer, then the
    // connection ends; the "second request" was the body's.
    const QByteArray posted =
        exchange(webPort, "POST / HTTP/1.1\r\nHost: " + webHost() +
                              "\r\nContent-Length: 40\r\n\r\nGET /pad.js HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(posted.count("HTTP/1.1 "), 1) << posted.constData();
    // Keep-alive: three pipelined requests, three answers, in order.
    const QByteArray get = "GET /icon.svg HTTP/1.1\r\nHost: " + webHost() + "\r\n\r\n";
    const QByteArray three =
        exchange(webPort, get + get + "HEAD /pad.js HTTP/1.1\r\nHost: " + webHost() + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(three.count("HTTP/1.1 200 OK"), 3) << three.constData();
}

// At the cap, the page that has played nothing for longest makes room for a
// new one, which is let in.
TEST_F(PadPageGuard, ANewPageTakesThePlaceOfTheIdlestAtTheCap)
{
    std::vector<std::unique_ptr<PadPageClient>> pages;
    for (int i = 0; i < 32; ++i) {
        pages.push_back(std::make_unique<PadPageClient>(webPort));
        ASSERT_TRUE(pages.back()->connected());
        // Each one plays, so the first is the idlest.
        pages.back()->send(datagram({3}));
        std::this_thread::sleep_for(5ms);
    }
    for (int i = 0; i < 32; ++i)
        ASSERT_FALSE(server->waitForLineStartingWith("Client from ").isNull());
    PadPageClient newcomer(webPort);
    EXPECT_TRUE(newcomer.connected());
    EXPECT_TRUE(pages.front()->disconnected());
    for (size_t i = 1; i < pages.size(); ++i)
        EXPECT_EQ(pages[i]->state(), QAbstractSocket::ConnectedState) << i;
}

// A client frame that is not masked ends the connection before it reaches
// the handler; masked ones, as a browser sends them, play.
TEST_F(PadPageGuard, AnUnmaskedFrameClosesTheConnection)
{
    const QByteArray token = padPageToken(webPort).toLatin1();
    for (const bool masked : {false, true}) {
        SCOPED_TRACE(masked ? "masked" : "unmasked");
        const int client = connectTo(webPort + 1);
        sendAll(client, handshake("/?token=" + token, socketHost(), pageOrigin()));
        // A hello: opcode 2 (binary), then the payload 03 00 00.
        sendAll(client,
                masked ? QByteArray("\x82\x83\x01\x02\x03\x04\x02\x02\x03", 9) : QByteArray("\x82\x03\x03\x00\x00", 5));
        char buffer[65536];
        bool closed = false;
        QElapsedTimer timer;
        timer.start();
        while (!closed && timer.elapsed() < (masked ? 1000 : 5000)) {
            pollfd ready{client, POLLIN, 0};
            if (poll(&ready, 1, 50) == 1)
                closed = recv(client, buffer, sizeof buffer, 0) <= 0;
        }
        close(client);
        EXPECT_EQ(closed, !masked);
        if (masked) {
            EXPECT_TRUE(server->waitForLineStartingWith("Client from ").endsWith(" (web page) said 'hello'!"));
        }
    }
    EXPECT_EQ(server->lines().filter("said 'hello'").size(), 1) << server->rest().toStdString();
}

// A page that answers nothing, not even the server's pings (a phone asleep, a
// connection half open), is closed; a page that answers them stays.
TEST_F(PadPageGuard, ASilentSocketIsClosedAndALiveOneStays)
{
    PadPageClient live(webPort); // Qt's client answers pings by itself, as a browser does
    ASSERT_TRUE(live.connected());
    const int silent = connectTo(webPort + 1);
    sendAll(silent, handshake("/?token=" + padPageToken(webPort).toLatin1(), socketHost(), QByteArray()));
    QElapsedTimer timer;
    timer.start();
    bool closed = false;
    char buffer[4096];
    while (!closed && timer.elapsed() < 40000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        pollfd ready{silent, POLLIN, 0};
        if (poll(&ready, 1, 20) == 1)
            closed = recv(silent, buffer, sizeof buffer, 0) <= 0;
    }
    close(silent);
    EXPECT_TRUE(closed);
    EXPECT_GT(timer.elapsed(), 15000); // not before its time
    EXPECT_EQ(live.state(), QAbstractSocket::ConnectedState);
}

// Ports another program holds, even one that asked to share them
// (SO_REUSEPORT): the server says so and plays on without the page.
TEST(PadPagePorts, APortAnotherProgramHoldsIsSaid)
{
    for (const int held : {0, 1}) {
        SCOPED_TRACE(held == 0 ? "the page's port" : "the WebSocket's port");
        const quint16 webPort = freeTcpPortPair();
        ASSERT_NE(webPort, 0);
        const int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        setsockopt(holder, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(webPort + held));
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(holder, 64), 0);

        TestHome home;
        const quint16 port = freeUdpPort();
        home.write("tambrix.ini", "[Server]\nport=" + QByteArray::number(port) +
                                      "\nwebport=" + QByteArray::number(webPort) + "\n[System]\noutput=nosound\n");
        home.write("preset.ini", "");
        ServerProcess server(home.path());
        ASSERT_FALSE(server.waitForLineStartingWith("Listening on port ").isNull()) << server.rawOutput().constData();
        const QStringList said = server.lines().filter("Error: ");
        const QString expected = held == 0 ? "Error: cannot serve the pad page on port " + QString::number(webPort) +
                                                 ": The bound address is already in use"
                                           : "Error: cannot open the pad page's WebSocket on port " +
                                                 QString::number(webPort + 1) + ": The bound address is already in use";
        EXPECT_EQ(said, QStringList{expected});
        EXPECT_TRUE(server.lines().filter("Pad page: open").isEmpty());
        // Nothing of ours listens beside the holder: every connection reaches it.
        std::vector<int> clients;
        for (int i = 0; i < 20; ++i)
            clients.push_back(connectTo(quint16(webPort + held)));
        int reached = 0;
        for (int i = 0; i < 20; ++i) {
            pollfd ready{holder, POLLIN, 0};
            if (poll(&ready, 1, 1000) != 1)
                break;
            close(accept(holder, nullptr, nullptr));
            ++reached;
        }
        EXPECT_EQ(reached, 20);
        for (int fd : clients)
            close(fd);
        close(holder);
    }
}

} // namespace
