// tambrix-send, run as a program, against a real UDP socket on 127.0.0.1.

#include "ChildProcess.h"
#include "ServerProcess.h"
#include "UdpReceiver.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace {

using Datagrams = std::vector<std::string>;

// Built byte by byte because these datagrams hold zero bytes, where a C string would end. The cast
// keeps the low eight bits of values above 127, such as 0xff.
std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

// The pad number follows the type byte with its low byte first: 300 is 0x012c, so press(300) is 1,
// 44, 1.
std::string press(int button)
{
    return bytes({1, button & 0xff, button >> 8});
}
std::string release(int button)
{
    return bytes({2, button & 0xff, button >> 8});
}

// Runs the tool against one receiver that lives as long as the test. A test calls send(), which
// returns when the program has ended, and then drain(). That also empties the queue, so the next
// row of a table starts with nothing left over.
class Send : public ::testing::Test
{
protected:
    // Runs tambrix-send aimed at the receiver; the arguments follow the port option.
    ProcessResult send(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), {TAMBRIX_SEND_BIN, "--port", std::to_string(receiver_.port())});
        return runProcess(arguments);
    }

    // Everything already sent: on loopback a datagram is queued by the time
    // sendto returns, and the sender has exited.
    Datagrams drain()
    {
        Datagrams received;
        while (auto datagram = receiver_.receive(0ms))
            received.push_back(*datagram);
        return received;
    }

    UdpReceiver receiver_;
};

} // namespace

TEST_F(Send, SendsTheExactBytesOfEachCommand)
{
    // The rows with 256 and 65535 pin the byte order and the upper end of the 16-bit range: 256
    // must go out as 0, 1.
    const struct
    {
        std::vector<std::string> arguments;
        Datagrams expected;
    } cases[] = {
        {{"press", "5"}, {bytes({1, 5, 0})}},
        {{"press", "256"}, {bytes({1, 0, 1})}},
        {{"press", "0"}, {bytes({1, 0, 0})}},
        {{"press", "65535"}, {bytes({1, 0xff, 0xff})}},
        {{"release", "5"}, {bytes({2, 5, 0})}},
        {{"tap", "7", "0"}, {press(7), release(7)}},
        {{"tap", "300"}, {press(300), release(300)}},
        {{"hello"}, {bytes({3, 0, 0})}},
        {{"bye"}, {bytes({4, 0, 0})}},
        {{"preset", "drums"}, {bytes({5, 5, 0}) + "drums"}},
        {{"preset", "Caf\xc3\xa9"}, {bytes({5, 4, 0, 'C', 'a', 'f', 0xe9})}}, // é as one Latin-1 byte
        {{"preset", ""}, {bytes({5, 0, 0})}},
        {{"record", "on"}, {bytes({7, 1})}},
        {{"record", "off"}, {bytes({7, 0})}},
        {{"--host", "127.0.0.1", "press", "1"}, {press(1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        // The port option of the fixture comes first; a later --host is an
        // option before the command all the same.
        const auto run = send(c.arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        // Comparing whole lists also catches a datagram too many, a wrong order or two messages
        // merged into one.
        EXPECT_EQ(drain(), c.expected);
    }
}

TEST_F(Send, RefusesBadArgumentsWithAMessageAndSendsNothing)
{
    // The message is only a part of what standard error must contain, so the wording around it may
    // change.
    const struct
    {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{}, "no command"},
        {{"push", "1"}, "unknown command 'push'"},
        {{"press"}, "needs a pad number"},
        {{"press", "65536"}, "from 0 to 65535"},
        {{"press", "-1"}, "from 0 to 65535"},
        {{"press", "1.5"}, "from 0 to 65535"},
        {{"press", "0x10"}, "from 0 to 65535"},
        {{"press", "1", "2"}, "unexpected argument '2'"},
        {{"release", "abc"}, "from 0 to 65535"},
        {{"tap", "1", "-5"}, "milliseconds"},
        {{"hello", "there"}, "unexpected argument"},
        {{"preset"}, "needs a name"},
        {{"preset", "\xe2\x82\xac"
                    "uro"},
         "U+20AC"}, // the euro sign has no Latin-1 form
        {{"preset", "\xff"}, "not valid UTF-8"},
        {{"preset", "\xc1\x81"}, "overlong"},
        {{"record"}, "'on' or 'off'"},
        {{"record", "1"}, "'on' or 'off'"},
        {{"record", "on", "now"}, "unexpected argument 'now'"},
        {{"play"}, "no steps"},
        {{"play", "1 + 2"}, "step '+'"},
        {{"play", "1++2"}, "step '1++2'"},
        {{"play", "1 x ."}, "step 'x'"},
        {{"play", "70000"}, "step '70000'"},
        {{"play", "--bpm", "0", "1"}, "--bpm"},
        {{"play", "--loops", "0", "1"}, "--loops"},
        {{"play", "--swing", "1"}, "unknown option '--swing'"},
        {{"--port", "0", "hello"}, "the port"},
        {{"--port", "65536", "hello"}, "the port"},
        {{"--port", "http", "hello"}, "the port"},
        {{"--port"}, "needs a value"},
        {{"--host", "", "hello"}, "host must not be empty"},
        {{"--verbose", "hello"}, "unknown option"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto run = send(c.arguments);
        // Status 2 stands for refused arguments; the test of long preset names below expects 1
        // where the arguments pass but the datagram cannot be sent.
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // A pattern with one bad step must be refused before its good steps go out: "1 x ." may
        // not press pad 1 first.
        EXPECT_TRUE(drain().empty());
    }
}

TEST_F(Send, PresetNamesUpToWhatOneDatagramCarries)
{
    // 65504 name bytes are the most that fit in a UDP datagram over IPv4;
    // the length field itself would allow 65535.
    const auto fits = send({"preset", std::string(65504, 'a')});
    ASSERT_EQ(fits.exitStatus, 0) << fits.err;
    const Datagrams received = drain();
    ASSERT_EQ(received.size(), 1u);
    // The length 65504 is 0xffe0, sent low byte first as e0 ff. With the three bytes before the
    // name the datagram has 65507 bytes, which is 65535 less 20 for the IPv4 header and 8 for the
    // UDP header.
    EXPECT_EQ(received[0], bytes({5, 0xe0, 0xff}) + std::string(65504, 'a'));

    // This length still fits the 16-bit field, so the arguments pass and the failure comes from
    // sending, with status 1.
    const auto tooBigForUdp = send({"preset", std::string(65535, 'a')});
    EXPECT_EQ(tooBigForUdp.exitStatus, 1);
    EXPECT_NE(tooBigForUdp.err.find("too long"), std::string::npos) << tooBigForUdp.err;

    // One more than the field can hold, so this is refused as a bad argument, with status 2.
    const auto tooBigForTheField = send({"preset", std::string(65536, 'a')});
    EXPECT_EQ(tooBigForTheField.exitStatus, 2);
    EXPECT_NE(tooBigForTheField.err.find("at most 65535"), std::string::npos) << tooBigForTheField.err;
    EXPECT_TRUE(drain().empty());
}

TEST_F(Send, PlaySendsPressesAndReleasesInPatternOrder)
{
    const auto run = send({"play", "--bpm", "600", "--loops", "2", "1 . 2+3", "."});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // Pads joined by "+" are all pressed before the first of them is released, and the releases
    // keep the order of the presses. The rests send nothing.
    const Datagrams once = {press(1), release(1), press(2), press(3), release(2), release(3)};
    // Each loop plays both pattern arguments as one pattern, so two loops give 12 datagrams.
    Datagrams twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(drain(), twice);
}

// A velocity, given with --velocity or as a step's accent, goes out as a
// press with velocity (6, the pad, the velocity byte); without one the press
// stays today's, so an older server plays it the same.
TEST_F(Send, VelocitiesAndAccentsAreSentAsPressesWithVelocity)
{
    // The layout of press() with one more byte at the end: pressAt(300, 1) is 6, 44, 1, 1.
    const auto pressAt = [](int button, int velocity) { return bytes({6, button & 0xff, button >> 8, velocity}); };
    const struct
    {
        std::vector<std::string> arguments;
        // An accent belongs to its own pad alone: in 2+3:100 pad 2 goes out as a plain press and
        // pad 3 with velocity 100. Releases carry no velocity.
        Datagrams expected;
    } cases[] = {
        {{"press", "5", "--velocity", "40"}, {pressAt(5, 40)}},
        {{"press", "--velocity=127", "5"}, {pressAt(5, 127)}},
        {{"tap", "300", "0", "--velocity", "1"}, {pressAt(300, 1), release(300)}},
        {{"tap", "7", "--velocity", "64", "0"}, {pressAt(7, 64), release(7)}},
        {{"play", "--bpm", "1000", "1:40 . 2+3:100 1"},
         {pressAt(1, 40), release(1), press(2), pressAt(3, 100), release(2), release(3), press(1), release(1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto run = send(c.arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(drain(), c.expected);
    }

    // Velocities run from 1 to 127, so 0 and 128 are the nearest values refused. A release takes
    // none, so there the option counts as a stray argument.
    const struct
    {
        std::vector<std::string> arguments;
        const char* message;
    } refused[] = {
        {{"press", "5", "--velocity", "0"}, "--velocity must be a whole number from 1 to 127, not '0'"},
        {{"tap", "5", "--velocity", "128"}, "from 1 to 127, not '128'"},
        {{"press", "5", "--velocity", "loud"}, "from 1 to 127"},
        {{"press", "5", "--velocity"}, "needs a value"},
        {{"release", "5", "--velocity", "40"}, "unexpected argument '--velocity'"},
        {{"tap", "5", "10", "20", "--velocity", "40"}, "unexpected argument '20'"},
        {{"play", "1:0"}, "step '1:0'"},
        {{"play", "1:"}, "step '1:'"},
        {{"play", "2+3:128"}, "step '2+3:128'"},
        {{"play", ":40"}, "step ':40'"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const auto run = send(c.arguments);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_TRUE(drain().empty());
    }
}

// With no socket on the port, the system may answer a datagram with "port unreachable", and such
// an error can surface on a later send. The pattern has several steps, so later sends do follow,
// and the tool must still end with status 0.
TEST(SendWithoutListener, KeepsSendingWhenNobodyListens)
{
    // The pad app does not care whether a server is up; neither does the tool.
    const auto run =
        runProcess({TAMBRIX_SEND_BIN, "--port", std::to_string(freeUdpPort()), "play", "--bpm", "1000", "1 2 3 4"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
}
