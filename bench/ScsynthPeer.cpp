/*
 * Runs scsynth as a child process on a loopback UDP port and drives it with OSC datagrams. The
 * constructor does the set-up in a fixed order: find a port, open the socket, start the process,
 * wait for its ready line, load definitions and samples, encode the probe. A step that fails
 * leaves its reason in problem_ and ready_ false. One socket carries both commands and replies, so
 * the two methods that read replies share its queue and skip the messages they aren't looking for.
 */
#include "ScsynthPeer.h"

#include "SynthDefFile.h"

#include <lo/lo.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// Buffer numbers are chosen by the client: /b_allocRead fills them, and the "bufnum" argument of
// /s_new must name the same ones.
constexpr int kProbeBuffer = 1;
constexpr int kLoadBuffer = 2;
// The first private audio bus with two outputs and no inputs.
constexpr int kLoadBus = 2;

// One OSC message as bytes; liblo builds it, the caller sends it.
class Message
{
public:
    Message()
        : message_(lo_message_new())
    { }
    ~Message() { lo_message_free(message_); }
    // The destructor frees message_, so a copy would free it twice.
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    // The adders return the message so that calls chain, and the order of the calls is the order
    // of the OSC arguments.
    Message& i(int value)
    {
        lo_message_add_int32(message_, value);
        return *this;
    }
    Message& f(float value)
    {
        lo_message_add_float(message_, value);
        return *this;
    }
    Message& s(const std::string& value)
    {
        lo_message_add_string(message_, value.c_str());
        return *this;
    }
    Message& b(const std::string& bytes)
    {
        lo_blob blob = lo_blob_new(static_cast<int32_t>(bytes.size()), bytes.data());
        lo_message_add_blob(message_, blob);
        lo_blob_free(blob); // the message keeps a copy
        return *this;
    }
    // liblo allocates the buffer when given none, so it is copied and then freed here. The size is
    // passed on because OSC data contains zero bytes. The string outlives the temporary Message it
    // came from.
    std::string bytes(const char* path) const
    {
        size_t size = 0;
        void* data = lo_message_serialise(message_, path, nullptr, &size);
        std::string out(static_cast<const char*>(data), size);
        std::free(data);
        return out;
    }

private:
    lo_message message_;
};

// Binding to port 0 makes the system pick a free port, and getsockname reads back which one. The
// socket is closed before returning so that scsynth can bind that number. Returns 0 when either
// call fails.
int freeUdpPortOnLoopback()
{
    const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(probe);
    return port;
}

} // namespace

ScsynthPeer::ScsynthPeer(const std::string& probeSample, const std::string& loadSample)
{
    port_ = freeUdpPortOnLoopback();
    socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in `local` is left at 0, so the system gives this socket a port of its own, to
    // which scsynth sends its replies.
    if (port_ == 0 || socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        problem_ = "no UDP socket on 127.0.0.1";
        return;
    }
    // An exception from the start becomes text in problem_, so the object is still constructed and
    // its destructor still runs.
    try {
        // No hardware inputs, two outputs, no rendezvous, and room for
        // thousands of voices.
        process_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"scsynth", "-u", std::to_string(port_), "-B", "127.0.0.1", "-z", "64", "-i", "0",
                                     "-o", "2", "-R", "0", "-n", "8192", "-m", "262144"});
    } catch (const std::exception& e) {
        problem_ = std::string("scsynth could not be started (apt-get install supercollider-server): ") + e.what();
        return;
    }
    // The output is gathered across reads because the ready line may arrive in pieces. The wait
    // ends at that line, at the end of the output or after 15 s.
    std::string output;
    const auto until = ChildProcess::Clock::now() + std::chrono::seconds(15);
    while (output.find("server ready") == std::string::npos && ChildProcess::Clock::now() < until &&
           !process_->outputEnded())
        output += process_->readOutput(std::min(until, ChildProcess::Clock::now() + std::chrono::milliseconds(100)));
    if (output.find("server ready") == std::string::npos) {
        problem_ = "scsynth did not start: " + output + process_->errors();
        return;
    }

    // These three commands run asynchronously in scsynth and each is answered by its own /done,
    // hence the count of 3 below. No voice may start before all of them are through.
    send(Message()
             .b(synthDefinitionFile(padVoiceDefinition("probe", false, 0), padVoiceDefinition("load", true, kLoadBus)))
             .bytes("/d_recv"));
    send(Message().i(kProbeBuffer).s(probeSample).bytes("/b_allocRead"));
    send(Message().i(kLoadBuffer).s(loadSample).bytes("/b_allocRead"));
    if (!waitForDone(3, 10000)) {
        problem_ = "scsynth did not load the definitions and samples";
        return;
    }
    // A new node of its own each time (-1), at the head of the root group
    // (no client made a default group);
    // hard left, at full level.
    probe_ = Message()
                 .s("probe")
                 .i(-1)
                 .i(0)
                 .i(0)
                 .s("bufnum")
                 .i(kProbeBuffer)
                 .s("rate")
                 .f(1.0f)
                 .s("pan")
                 .f(-1.0f)
                 .s("amp")
                 .f(1.0f)
                 .bytes("/s_new");
    // Set last, so true means that every step above succeeded.
    ready_ = true;
}

// Also runs after a failed set-up, so the process may be null and the socket -1. scsynth gets 3 s
// to leave after /quit before it is killed.
ScsynthPeer::~ScsynthPeer()
{
    if (process_ && process_->running()) {
        send(Message().bytes("/quit"));
        if (!process_->waitForEnd(std::chrono::seconds(3)))
            process_->sendSignal(SIGKILL);
    }
    if (socket_ >= 0)
        ::close(socket_);
}

void ScsynthPeer::send(const std::string& packet) const
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port_));
    ::sendto(socket_, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// Counts /done replies without looking at which command they answer. An OSC packet starts with its
// path, so comparing the first bytes is enough. Polling in slices of 100 ms lets the deadline be
// checked, and a /fail ends the wait at once.
bool ScsynthPeer::waitForDone(int count, int timeoutMs) const
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char reply[1024];
    while (count > 0 && std::chrono::steady_clock::now() < until) {
        pollfd waiting{socket_, POLLIN, 0};
        if (::poll(&waiting, 1, 100) <= 0)
            continue;
        const ssize_t size = ::recv(socket_, reply, sizeof reply, 0);
        if (size >= 5 && std::memcmp(reply, "/done", 5) == 0)
            --count;
        if (size >= 5 && std::memcmp(reply, "/fail", 5) == 0)
            return false;
    }
    return count == 0;
}

void ScsynthPeer::sendProbe() const
{
    send(probe_);
}

// Voices are spread evenly from left to right: 5 of them get pans -1, -0.5, 0, 0.5 and 1. Each
// plays at 1/count, so the levels add up to that of one full voice. The std::max calls keep a
// count of 1 from dividing by zero.
void ScsynthPeer::startLoad(int count) const
{
    for (int i = 0; i < count; ++i) {
        send(Message()
                 .s("load")
                 .i(-1)
                 .i(0)
                 .i(0)
                 .s("bufnum")
                 .i(kLoadBuffer)
                 .s("rate")
                 .f(1.5f)
                 .s("pan")
                 .f(-1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(std::max(count - 1, 1)))
                 .s("amp")
                 .f(1.0f / static_cast<float>(std::max(count, 1)))
                 .bytes("/s_new"));
        // UDP has no flow control, so a pause after every 64 messages lets the receiver keep up:
        // 200 voices take three pauses.
        if (i % 64 == 63)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Node 0 is the root group, where both probe and load voices are put. The call doesn't wait for
// them to be gone.
void ScsynthPeer::stopAll() const
{
    send(Message().i(0).bytes("/g_freeAll"));
}

int ScsynthPeer::synthCount() const
{
    send(Message().bytes("/status"));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    char reply[1024];
    while (std::chrono::steady_clock::now() < until) {
        pollfd waiting{socket_, POLLIN, 0};
        if (::poll(&waiting, 1, 100) <= 0)
            continue;
        const ssize_t size = ::recv(socket_, reply, sizeof reply, 0);
        // Other replies still queued on the shared socket are passed over.
        if (size < 13 || std::memcmp(reply, "/status.reply", 13) != 0)
            continue;
        int result = 0;
        lo_message message = lo_message_deserialise(reply, static_cast<size_t>(size), &result);
        if (!message)
            return -1;
        // 1, unit generators, synths, groups, definitions, ...
        int synths = -1;
        // The count and type are checked first, since reading an argument as the wrong type would
        // give a meaningless number.
        if (lo_message_get_argc(message) > 2 && lo_message_get_types(message)[2] == 'i')
            synths = lo_message_get_argv(message)[2]->i;
        lo_message_free(message);
        return synths;
    }
    return -1;
}
