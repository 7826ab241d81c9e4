#include "ServerProcess.h"
#include "TestHome.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace {

// A sound preset on the silent output, with [Server] address set to `address`.
void writeHome(const TestHome& home, quint16 port, const QByteArray& address)
{
    // The address goes in exactly as given, so a case can bring its own quotes for the ini value.
    home.write("tambrix.ini", "[Preset]\npreset=pads\n[Server]\nport=" + QByteArray::number(port) +
                                  "\naddress=" + address + "\n[System]\noutput=nosound\n");
    // The folder must match preset=pads above; a grid without any pad is enough for the server to
    // start.
    home.write("pads/preset.ini", "[Global]\ncolumns=1\nrows=1\n");
}

TEST(ListenAddress, ReceivesOnlyOnTheChosenAddress)
{
    TestHome home;
    const quint16 port = freeUdpPort();
    writeHome(home, port, "127.0.0.1");
    ServerProcess server(home.path());
    ASSERT_TRUE(server.waitForLine("Listening on port " + QString::number(port))) << server.rest().toStdString();
    ASSERT_TRUE(server.waitForLine("Listening on address 127.0.0.1 only")) << server.rest().toStdString();

    // Both are this machine's loopback, so a server listening on every
    // address would take both hellos; bound to 127.0.0.1 it hears only the
    // second, and it must be the very next line.
    QUdpSocket controller;
    // Port 0 lets the system pick a free port, which the expected line then takes from
    // localPort().
    ASSERT_TRUE(controller.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const char hello = 3;
    ASSERT_EQ(controller.writeDatagram(&hello, 1, QHostAddress("127.0.0.2"), port), 1);
    ASSERT_EQ(controller.writeDatagram(&hello, 1, QHostAddress::LocalHost, port), 1);
    EXPECT_EQ(server.nextLine(), "Client from 127.0.0.1:" + QString::number(controller.localPort()) + " said 'hello'!")
        << server.rest().toStdString();
}

// The other ways in keep to the chosen address too: the pad page and its
// WebSocket listen there only, and OSC, which cannot, stays off rather than
// open every address.
TEST(ListenAddress, ThePadPageKeepsToTheAddressAndOscStaysOff)
{
    TestHome home;
    const quint16 port = freeUdpPort();
    // Two neighbouring ports are needed, because the WebSocket is expected on webPort + 1.
    const quint16 webPort = freeTcpPortPair();
    const quint16 oscPort = freeUdpPort();
    home.write("tambrix.ini", "[Preset]\npreset=pads\n[Server]\nport=" + QByteArray::number(port) +
                                  "\naddress=127.0.0.1\nwebport=" + QByteArray::number(webPort) +
                                  "\noscport=" + QByteArray::number(oscPort) + "\n[System]\noutput=nosound\n");
    home.write("pads/preset.ini", "[Global]\ncolumns=1\nrows=1\n");
    ServerProcess server(home.path());
    EXPECT_TRUE(
        server.waitForLine("Error: OSC cannot listen on one address only ([Server] address=127.0.0.1); OSC is off"))
        << server.rest().toStdString();
    EXPECT_TRUE(server.waitForLine("Pad page: open http://127.0.0.1:" + QString::number(webPort) +
                                   "/ in a browser (its WebSocket is on port " + QString::number(webPort + 1) + ")"))
        << server.rest().toStdString();
    // This one is an ASSERT, as the connections below mean nothing without a listening server; the
    // two log lines before it may fail and the rest still runs.
    ASSERT_TRUE(server.waitForLine("Listening on port " + QString::number(port))) << server.rest().toStdString();

    // webPort + 1 is an int, so it is cast back to give the list a single element type.
    for (const quint16 tcpPort : {webPort, quint16(webPort + 1)}) {
        QTcpSocket there;
        there.connectToHost(QHostAddress::LocalHost, tcpPort);
        EXPECT_TRUE(there.waitForConnected(5000)) << tcpPort;
        QTcpSocket elsewhere;
        elsewhere.connectToHost(QHostAddress("127.0.0.2"), tcpPort);
        // A refusal and a timeout both count as not connected; the 2 s bound how long a silent
        // port can hold the test.
        EXPECT_FALSE(elsewhere.waitForConnected(2000)) << tcpPort;
    }
}

struct BadAddress
{
    // Becomes the end of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    const char* address;
    const char* line; // %PORT% is the port, %ADDRESS% the address as written
};

class ListenAddressRefused : public testing::TestWithParam<BadAddress>
{ };

TEST_P(ListenAddressRefused, EndsWithStatus1AndSaysWhy)
{
    TestHome home;
    const quint16 port = freeUdpPort();
    writeHome(home, port, GetParam().address);
    ServerProcess server(home.path());
    const QString expected = QString(GetParam().line).replace("%PORT%", QString::number(port));
    // A '*' ends the part that is compared: "...192.0.2.1: *" is matched up to the star, leaving
    // the reason open. Without one, indexOf gives -1 and left(-1) returns the whole text, which is
    // then also compared in full below.
    const QString line = server.waitForLineStartingWith(expected.left(expected.indexOf('*')));
    EXPECT_FALSE(line.isNull()) << server.rest().toStdString();
    if (!expected.endsWith('*')) {
        EXPECT_EQ(line, expected);
    }
    // Waiting for the exit first means the search below covers the log of a server that has ended,
    // not one that might still start listening.
    EXPECT_EQ(server.waitForExit(), 1);
    EXPECT_FALSE(server.lines().join('\n').contains("Listening on port")) << server.lines().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListenAddressRefused,
    testing::Values(BadAddress{"HostName", "localhost",
                               "Error: [Server] address='localhost' is not an IP address (such as 127.0.0.1); "
                               "leave it empty to listen on every address"},
                    BadAddress{"OctetTooLarge", "127.0.0.300",
                               "Error: [Server] address='127.0.0.300' is not an IP address (such as 127.0.0.1); "
                               "leave it empty to listen on every address"},
                    BadAddress{"WithPort", "\"127.0.0.1:3455\"",
                               "Error: [Server] address='127.0.0.1:3455' is not an IP address (such as "
                               "127.0.0.1); leave it empty to listen on every address"},
                    // A well-formed address that is not one of this machine's (TEST-NET-1).
                    BadAddress{"NotOfThisMachine", "192.0.2.1",
                               "Error: cannot listen on port %PORT% on address 192.0.2.1: *"}),
    [](const testing::TestParamInfo<BadAddress>& info) { return std::string(info.param.name); });

} // namespace
