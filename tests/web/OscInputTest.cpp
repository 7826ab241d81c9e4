// OSC into the real server, sent by liblo's own oscsend (and, for bundles,
// by liblo's sending API, which oscsend does not offer).
#include "ServerProcess.h"
#include "TestHome.h"

#include <QHostAddress>
#include <QProcess>
#include <QUdpSocket>

#include <lo/lo.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Starts a real server on a temporary home for each test, sends it OSC and compares the lines it
// writes with the expected ones. Lines are read in order, so each test has to consume every line
// it causes before it calls expectNothingMoreUntilHello().
class OscInput : public testing::Test
{
protected:
    void SetUp() override
    {
        // The shell's exit status tells whether oscsend is on the PATH. A skip here in SetUp also
        // keeps the test body from running.
        if (QProcess::execute("sh", {"-c", "command -v oscsend >/dev/null"}) != 0)
            GTEST_SKIP() << "oscsend (liblo-tools) is not installed";
        port = freeUdpPort();
        oscPort = freeUdpPort();
        // The control datagrams and OSC get a port each. The "Ignoring ..." lines that several
        // tests wait for belong to developer mode, and with presetsync off a preset change is
        // stored without a restart.
        home.write("tambrix.ini", "[Preset]\npreset=pads\n[Server]\nport=" + QByteArray::number(port) +
                                      "\nwebport=0\noscport=" + QByteArray::number(oscPort) +
                                      "\npresetsync=false\n[System]\noutput=nosound\ndeveloper=true\n");
        home.writeSample("pads/tone.wav");
        // Only pads 5 and 7 have a sample, so a play line for one of them shows that the pad
        // number was read correctly.
        home.write("pads/preset.ini", "[Global]\ncolumns=8\nrows=1\n[button5x1]\naction=play\ndata=!tone.wav\n"
                                      "[button7x1]\naction=play\ndata=!tone.wav\n");
        // A second valid preset, for the test that changes to it.
        home.write("other/preset.ini", "[Global]\ncolumns=2\nrows=1\n");
        server = std::make_unique<ServerProcess>(home.path());
        ASSERT_FALSE(server->waitForLineStartingWith("Listening on port ").isNull()) << server->rawOutput().constData();
        // The lines read while waiting for "Listening on port " must already hold the OSC one, so
        // OSC has to be open before the server reports that it listens.
        ASSERT_EQ(server->lines().filter("Listening for OSC on port " + QString::number(oscPort)).size(), 1)
            << server->rawOutput().constData();
    }

    // Waits for the tool to exit, so messages of successive calls leave in call order. Exit status
    // 0 says only that the message was sent; what the server made of it shows in its next line. A
    // failed ASSERT leaves this helper, not the calling test.
    void oscsend(const QStringList& message)
    {
        ASSERT_EQ(QProcess::execute("oscsend", QStringList{"127.0.0.1", QString::number(oscPort)} + message), 0);
    }

    // The line for a press at full velocity. Softer presses have " velocity=N" after it, which the
    // tests append themselves.
    static QString playLine(int button)
    {
        return "sbuttons.play: action=play button=" + QString::number(button) +
               "x1 data=!tone.wav volume=1 panning=0 backwards=false channelmode=free";
    }
    static QString stopLine(int button)
    {
        return "sbuttons.stop: button=" + QString::number(button) + "x1 stoppolicy=0 loop=off";
    }

    // A UDP hello, to see that whatever was sent before wrote nothing more.
    void expectNothingMoreUntilHello()
    {
        // The hello line must be the very next one, so a leftover line from an earlier message
        // fails the comparison. The sender appears as an IPv4-mapped IPv6 address here, unlike an
        // OSC sender.
        controller.send(port, datagram({3}));
        EXPECT_EQ(server->nextLine(),
                  "Client from ::ffff:127.0.0.1:" + QString::number(controller.port()) + " said 'hello'!")
            << server->rest().toStdString();
    }

    // Members are destroyed in reverse order, so the server goes before the home folder it was
    // started on. Keep home declared ahead of server.
    TestHome home;
    quint16 port = 0;
    quint16 oscPort = 0;
    Controller controller;
    std::unique_ptr<ServerProcess> server;
};

TEST_F(OscInput, PressReleaseAndPadAddressesPlayLikeDatagrams)
{
    struct Case
    {
        QStringList message;
        QString line;
    };
    // Each press is followed by a release of the same pad, so no case starts with its pad still
    // held by the one before.
    const Case cases[] = {
        {{"/tambrix/press", "i", "5"}, playLine(5)},
        {{"/tambrix/release", "i", "5"}, stopLine(5)},
        // What a TouchOSC push button sends: 1.0 down, 0.0 up.
        {{"/tambrix/pad/7", "f", "1.0"}, playLine(7)},
        {{"/tambrix/pad/7", "f", "0.0"}, stopLine(7)},
        {{"/tambrix/pad/5", "i", "1"}, playLine(5)},
        {{"/tambrix/pad/5", "i", "0"}, stopLine(5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.join(' ').toStdString());
        oscsend(c.message);
        // Reading the answer before the next message goes out ties each line to its case.
        EXPECT_EQ(server->nextLine(), c.line) << server->rest().toStdString();
    }
    expectNothingMoreUntilHello();
}

// A float between 0 and 1 on /tambrix/pad/N is the velocity, round(value x
// 127) and at least 1; 1.0, ints and other numbers press at full velocity
// as before. /tambrix/press with two numbers takes pad and velocity, brought
// into 1 to 127.
TEST_F(OscInput, VelocityFromPadFloatsAndFromPressWithTwoNumbers)
{
    struct Case
    {
        QStringList message;
        QString line;
    };
    // The products behind the numbers: 0.5 x 127 = 63.5 gives 64, 0.25 x 127 = 31.75 gives 32, and
    // 0.001 x 127 = 0.127 rounds to 0 and is raised to 1. With two numbers, 99.6 rounds to 100, 0
    // is raised to 1, and 300 is lowered to 127, which is full velocity and so adds no suffix. A
    // float of exactly 0.0 on a pad address is a release, not the softest press.
    const Case cases[] = {
        {{"/tambrix/pad/7", "f", "0.5"}, playLine(7) + " velocity=64"},
        {{"/tambrix/pad/7", "f", "0.0"}, stopLine(7)},
        {{"/tambrix/pad/7", "f", "0.001"}, playLine(7) + " velocity=1"},
        {{"/tambrix/pad/7", "d", "0.25"}, playLine(7) + " velocity=32"},
        {{"/tambrix/pad/7", "f", "1.0"}, playLine(7)},
        {{"/tambrix/pad/7", "f", "2.5"}, playLine(7)},
        {{"/tambrix/pad/7", "i", "1"}, playLine(7)},
        {{"/tambrix/press", "ii", "5", "40"}, playLine(5) + " velocity=40"},
        {{"/tambrix/press", "ii", "5", "0"}, playLine(5) + " velocity=1"},
        {{"/tambrix/press", "ii", "5", "300"}, playLine(5)},
        {{"/tambrix/press", "if", "5", "99.6"}, playLine(5) + " velocity=100"},
        {{"/tambrix/press", "ii", "70000", "40"}, "Ignoring OSC address /tambrix/press with arguments 'ii'"},
        {{"/tambrix/press", "is", "5", "loud"}, "Ignoring OSC address /tambrix/press with arguments 'is'"},
        {{"/tambrix/release", "ii", "5", "40"}, "Ignoring OSC address /tambrix/release with arguments 'ii'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.join(' ').toStdString());
        oscsend(c.message);
        EXPECT_EQ(server->nextLine(), c.line) << server->rest().toStdString();
    }
    expectNothingMoreUntilHello();
}

TEST_F(OscInput, HelloAndByeNameTheOscSender)
{
    oscsend({"/tambrix/hello"});
    const QString hello = server->nextLine();
    // The sending port differs from one oscsend run to the next, so only the text on both sides of
    // it is compared.
    EXPECT_TRUE(hello.startsWith("Client from 127.0.0.1:")) << hello.toStdString();
    EXPECT_TRUE(hello.endsWith(" (OSC) said 'hello'!")) << hello.toStdString();
    oscsend({"/tambrix/bye"});
    EXPECT_TRUE(server->nextLine().endsWith(" (OSC) said 'bye'!"));
}

TEST_F(OscInput, PresetNamesGoThroughTheSameChecks)
{
    oscsend({"/tambrix/preset", "s", "../outside"});
    EXPECT_EQ(server->nextLine(), "Recieved preset change request: ../outside");
    // A name that leads out of the presets gets no refusal line, only the request line above; a
    // plain name without a preset gets a reason as well.
    expectNothingMoreUntilHello();
    oscsend({"/tambrix/preset", "s", "nothere"});
    EXPECT_EQ(server->nextLine(), "Recieved preset change request: nothere");
    EXPECT_EQ(server->nextLine(), "Preset change refused: that preset does not exist (no preset.ini in its folder)");
    // presetsync is off: stored, no restart.
    oscsend({"/tambrix/preset", "s", "other"});
    EXPECT_EQ(server->nextLine(), "Recieved preset change request: other");
    // A restart would write its own lines ahead of the hello, so this shows that none happened
    // before the stored name is read.
    expectNothingMoreUntilHello();
    EXPECT_EQ(home.storedPreset(), "other");
}

// Wrong addresses, wrong arguments and bytes that are no OSC at all are
// dropped; in developer mode each kind is said once.
TEST_F(OscInput, WhatIsNotUnderstoodIsIgnoredAndSaidOnce)
{
    struct Case
    {
        QStringList message;
        QString line;
    };
    // Each case differs from the others in its address or its argument types, so each counts as a
    // new kind and gets its one line. That includes values of a right type that are out of range,
    // such as pad 70000.
    const Case cases[] = {
        {{"/tambrix/nothing", "i", "1"}, "Ignoring OSC address /tambrix/nothing with arguments 'i'"},
        {{"/other/press", "i", "5"}, "Ignoring OSC address /other/press with arguments 'i'"},
        {{"/tambrix/press", "s", "5"}, "Ignoring OSC address /tambrix/press with arguments 's'"},
        {{"/tambrix/press", "i", "70000"}, "Ignoring OSC address /tambrix/press with arguments 'i'"},
        {{"/tambrix/press", "f", "1.5"}, "Ignoring OSC address /tambrix/press with arguments 'f'"},
        {{"/tambrix/pad/x", "f", "1"}, "Ignoring OSC address /tambrix/pad/x with arguments 'f'"},
        {{"/tambrix/pad/99999", "f", "1"}, "Ignoring OSC address /tambrix/pad/99999 with arguments 'f'"},
        {{"/tambrix/preset", "i", "3"}, "Ignoring OSC address /tambrix/preset with arguments 'i'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.join(' ').toStdString());
        oscsend(c.message);
        // The same message again: one line is read for the two, and the hello that follows shows
        // the second was dropped silently.
        oscsend(c.message);
        EXPECT_EQ(server->nextLine(), c.line);
        expectNothingMoreUntilHello();
    }

    QUdpSocket raw;
    // The lengths are given because the packets contain zero bytes, which would end a plain C
    // string. The first is no address, the second stops after the comma of its type string (16
    // bytes of padded address plus 1), and the third announces an element of 127 bytes and then
    // ends at byte 20.
    for (const QByteArray& junk : {QByteArray("\x01\x05", 2), QByteArray("/tambrix/press\0\0,i", 17),
                                   QByteArray("#bundle\0\0\0\0\0\0\0\0\x01\0\0\0\x7f", 20)})
        raw.writeDatagram(junk, QHostAddress::LocalHost, oscPort);
    const QString malformed = server->nextLine();
    EXPECT_TRUE(malformed.startsWith("Ignoring a malformed OSC packet: ")) << malformed.toStdString();
    // The server goes on.
    oscsend({"/tambrix/press", "i", "5"});
    // Not every junk packet need write a line of its own, so further malformed lines are accepted
    // until the press shows up. A null line ends the loop too.
    for (QString line = server->nextLine(); !line.isNull() && line != playLine(5); line = server->nextLine())
        EXPECT_TRUE(line.startsWith("Ignoring a malformed OSC packet: ")) << line.toStdString();
    expectNothingMoreUntilHello();
}

// A bundle's messages are handled at once and in order, whatever its time
// tag says.
TEST_F(OscInput, BundlesAreHandledAtOnce)
{
    lo_address target = lo_address_new("127.0.0.1", QByteArray::number(oscPort).constData());
    lo_timetag later;
    lo_timetag_now(&later);
    // One hour ahead, so a server that kept to the time tag would write nothing while the test
    // waits.
    later.sec += 3600;
    lo_bundle bundle = lo_bundle_new(later);
    lo_message press = lo_message_new();
    lo_message_add_int32(press, 7);
    lo_message release = lo_message_new();
    lo_message_add_int32(release, 7);
    lo_bundle_add_message(bundle, "/tambrix/press", press);
    lo_bundle_add_message(bundle, "/tambrix/release", release);
    // The call returns the number of bytes sent, or -1 on failure.
    ASSERT_GT(lo_send_bundle(target, bundle), 0);
    // Frees the two messages along with the bundle, so they must not be freed on their own.
    lo_bundle_free_recursive(bundle);
    lo_address_free(target);

    EXPECT_EQ(server->nextLine(), playLine(7));
    EXPECT_EQ(server->nextLine(), stopLine(7));
    expectNothingMoreUntilHello();
}

// A bundle may hold bundles: every message is handled at once, in the order
// the packet has them, and 8-byte arguments are read wherever the nesting
// put them. A deep nesting (which fits into one datagram) is no harm.
TEST_F(OscInput, NestedBundlesAreHandledInOrder)
{
    lo_timetag later;
    lo_timetag_now(&later);
    later.sec += 3600;
    lo_bundle inner = lo_bundle_new(later);
    lo_message soft = lo_message_new();
    // An 8-byte double on a pad address: 0.25 x 127 = 31.75, so velocity 32 is expected below.
    lo_message_add_double(soft, 0.25);
    lo_message up = lo_message_new();
    // An 8-byte integer 0 releases the pad, as the 4-byte one does.
    lo_message_add_int64(up, 0);
    lo_bundle_add_message(inner, "/tambrix/pad/7", soft);
    lo_bundle_add_message(inner, "/tambrix/pad/7", up);
    lo_bundle outer = lo_bundle_new(LO_TT_IMMEDIATE);
    lo_message press = lo_message_new();
    lo_message_add_int32(press, 5);
    lo_message release = lo_message_new();
    lo_message_add_int32(release, 5);
    lo_bundle_add_message(outer, "/tambrix/press", press);
    // The inner bundle sits between press and release of pad 5, so its two messages must be
    // handled between them, although its time tag is an hour away and the outer one says
    // immediately.
    lo_bundle_add_bundle(outer, inner);
    lo_bundle_add_message(outer, "/tambrix/release", release);

    lo_bundle deep = lo_bundle_new(LO_TT_IMMEDIATE);
    lo_message last = lo_message_new();
    lo_message_add_int32(last, 7);
    lo_bundle_add_message(deep, "/tambrix/press", last);
    std::vector<lo_bundle> levels{deep};
    // Wraps the press in 999 more bundles, 1000 levels in all. Each level adds 20 bytes, a 16-byte
    // header and a 4-byte length, to the innermost 44, which makes 20024 bytes and stays below the
    // limit of about 65500 for one datagram.
    for (int depth = 1; depth < 1000; ++depth) {
        lo_bundle around = lo_bundle_new(LO_TT_IMMEDIATE);
        lo_bundle_add_bundle(around, levels.back());
        levels.push_back(around);
    }

    lo_address target = lo_address_new("127.0.0.1", QByteArray::number(oscPort).constData());
    ASSERT_GT(lo_send_bundle(target, outer), 0);
    ASSERT_GT(lo_send_bundle(target, levels.back()), 0);
    lo_address_free(target);
    lo_bundle_free_recursive(outer);
    // The outermost bundle owns the way down to all the others, so one recursive call on it frees
    // every level. Freeing an inner level as well would release it twice.
    lo_bundle_free_recursive(levels.back());

    EXPECT_EQ(server->nextLine(), playLine(5));
    EXPECT_EQ(server->nextLine(), playLine(7) + " velocity=32");
    EXPECT_EQ(server->nextLine(), stopLine(7));
    EXPECT_EQ(server->nextLine(), stopLine(5));
    // The one press from the bottom of the deep bundle, sent after the mixed one.
    EXPECT_EQ(server->nextLine(), playLine(7)) << server->rest().toStdString();
    expectNothingMoreUntilHello();
}

// A bundle that ends right after an element's length, or inside the start of
// a nested "#bundle", would have liblo read past the packet: the server
// drops it before liblo sees it, says so once, and plays on.
TEST_F(OscInput, ABundleCutShortIsDroppedBeforeLibloReadsIt)
{
    // Sixteen bytes: "#bundle" with its zero, then an 8-byte time tag of 1, which OSC defines as
    // immediately.
    const QByteArray header("#bundle\0\0\0\0\0\0\0\0\x01", 16);
    QUdpSocket raw;
    // The first packet ends after an element length of 0. In the second, the outer length 0x18 =
    // 24 is right, 16 for the inner header and 8 for the rest, but the inner element is just the 4
    // bytes "#bun", the start of a bundle header.
    for (const QByteArray& packet : {header + QByteArray("\0\0\0\0", 4),
                                     header + QByteArray("\0\0\0\x18", 4) + header + QByteArray("\0\0\0\x04#bun", 8)})
        raw.writeDatagram(packet, QHostAddress::LocalHost, oscPort);
    EXPECT_EQ(server->nextLine(), "Ignoring a malformed OSC packet: it ends inside a bundle");
    oscsend({"/tambrix/press", "i", "5"});
    // The play line comes straight after the single malformed line, so the second packet was
    // dropped without a word.
    EXPECT_EQ(server->nextLine(), playLine(5)) << server->rest().toStdString();
    expectNothingMoreUntilHello();
}

// An OSC port that cannot be had is said, and the server plays on without
// OSC; the control datagrams' own port is never taken from them.
TEST(OscPorts, APortThatCannotBeHadIsSaidAndTheServerPlaysOn)
{
    QUdpSocket holder;
    // Binding without sharing keeps the port taken for the whole test, so the server's own attempt
    // on it has to fail.
    ASSERT_TRUE(holder.bind(QHostAddress::Any, 0, QAbstractSocket::DontShareAddress));
    const quint16 held = holder.localPort();
    const quint16 port = freeUdpPort();
    struct Case
    {
        QByteArray oscport;
        QString line;
    };
    // The last expected line stops before the system's reason, which is why the check below
    // compares only the beginning.
    const Case cases[] = {
        {QByteArray::number(port),
         "Error: [Server] oscport=" + QString::number(port) + " is the UDP port of the control datagrams; OSC is off"},
        {"loud", "Error: [Server] oscport='loud' is not a port number from 0 to 65535; it is off"},
        {QByteArray::number(held), "Error: cannot listen for OSC on port " + QString::number(held) + ": "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oscport.constData());
        // A new home and server for each case, so that errors cannot carry over from the one
        // before.
        TestHome home;
        home.write("tambrix.ini", "[Server]\nport=" + QByteArray::number(port) + "\nwebport=0\noscport=" + c.oscport +
                                      "\n[System]\noutput=nosound\n");
        home.write("preset.ini", "");
        ServerProcess server(home.path());
        ASSERT_FALSE(server.waitForLineStartingWith("Listening on port " + QString::number(port)).isNull())
            << server.rawOutput().constData();
        // Errors about the OSC port are written before the server reports that it listens, so they
        // are already among the lines read so far.
        const QStringList errors = server.lines().filter("Error: ");
        ASSERT_EQ(errors.size(), 1) << server.rawOutput().constData();
        EXPECT_TRUE(errors.first().startsWith(c.line)) << errors.first().toStdString();
        EXPECT_TRUE(server.lines().filter("Listening for OSC").isEmpty());
    }
}

TEST_F(OscInput, RecordStartsAndEndsATake)
{
    oscsend({"/tambrix/record", "i", "1"});
    const QString started = server->waitForLineStartingWith("Recording to " + home.path() + "recordings/");
    ASSERT_FALSE(started.isNull()) << server->rest().toStdString();
    // What follows the prefix is the file's path, kept to check that the end message names the
    // same take.
    const QString path = started.mid(QString("Recording to ").size());
    // Only 1 and 0 mean something.
    oscsend({"/tambrix/record", "i", "2"});
    EXPECT_EQ(server->nextLine(), "Ignoring OSC address /tambrix/record with arguments 'i'");
    oscsend({"/tambrix/record", "i", "0"});
    // The length is compared only as far as "0:0", because the seconds depend on how quickly the
    // messages went through.
    EXPECT_TRUE(server->nextLine().startsWith("Recording ended: " + path + " (0:0")) << server->rest().toStdString();
    expectNothingMoreUntilHello();
}

} // namespace
