#include "JackServer.h"

#include "PrivateShm.h"

#include <jack/jack.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool canConnect(const std::string& name)
{
    jack_status_t status;
    jack_client_t* client =
        jack_client_open("probe", jack_options_t(JackNoStartServer | JackServerName), &status, name.c_str());
    if (!client)
        return false;
    jack_client_close(client);
    return true;
}

// A jackd of a test process that was killed is left to init, and where
// init does not reap it stays a zombie; that one holds nothing any more.
bool anyJackdRunning()
{
    DIR* proc = opendir("/proc");
    if (!proc)
        return true; // cannot tell: assume one runs and leave its files alone
    bool found = false;
    while (!found) {
        const dirent* entry = readdir(proc);
        if (!entry)
            break;
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        // "pid (comm) state ..."
        const std::string path = std::string("/proc/") + entry->d_name + "/stat";
        if (FILE* stat = std::fopen(path.c_str(), "r")) {
            char line[256] = {};
            if (std::fgets(line, sizeof line, stat)) {
                const std::string text(line);
                const size_t open = text.find('(');
                const size_t close = text.rfind(')');
                if (open != std::string::npos && close != std::string::npos && close + 2 < text.size()) {
                    const char state = text[close + 2];
                    found = text.compare(open + 1, close - open - 1, "jackd") == 0 && state != 'Z' && state != 'X';
                }
            }
            std::fclose(stat);
        }
    }
    closedir(proc);
    return found;
}

std::string lockPath(const std::string& what)
{
    return "/tmp/tambrix-jack-test-" + std::to_string(getuid()) + "-" + what + ".lock";
}

// JACK keeps a registry of at most eight servers in shared memory, and the
// entry of a server that was killed is only reclaimed by a new server of the
// same name. Test servers therefore use a few fixed names, one per slot, each
// held through a lock file while its server runs; with unique names, killed
// runs would fill the registry for good. The slots also bound how many test
// servers run at once: a test waits here until one is free. Servers side by
// side need a /dev/shm of their own each (see PrivateShm.h) and take the
// first slots; processes without one all take the last slot, so that they
// take turns.
constexpr int slotCount = 6;
constexpr int sharedShmSlot = slotCount - 1;

// A test with a dummy server keeps about two threads busy (the server's
// cycle and the clients' process callbacks), so a small machine runs fewer
// side by side.
int privateShmSlots()
{
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores / 2, 1, sharedShmSlot);
}

// Long enough for a process without a /dev/shm of its own to wait for the
// turns of all the others (the JACK tests' ctest timeout is longer still).
constexpr std::chrono::seconds slotWait{240};

int claimSlot(int& lockFd, std::chrono::steady_clock::time_point deadline)
{
    const int first = hasPrivateShm() ? 0 : sharedShmSlot;
    const int end = hasPrivateShm() ? privateShmSlots() : sharedShmSlot + 1;
    for (;;) {
        for (int slot = first; slot < end; ++slot) {
            const int fd = open(lockPath(std::to_string(slot)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0)
                continue;
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
                lockFd = fd;
                return slot;
            }
            close(fd);
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// With no JACK server left on the machine, a registry that is still there
// only holds dead entries (of killed servers, possibly of other names);
// removing it lets a run after killed ones start. It must never be removed
// while another process uses it: libjack attaches a process to the registry
// once and keeps it, so a server, or a client process, would go on with the
// removed one while new processes make a new, empty one and fail to find
// each other's shared memory. Every process with a test server therefore
// holds the registry lock shared until it ends, and only a process that gets
// it exclusively before its first server, and sees no jackd at all (some may
// not be these tests'), removes the registry.
void holdRegistryUntilExit()
{
    static const bool held = [] {
        const int fd = open(lockPath("registry").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && !anyJackdRunning())
            unlink("/dev/shm/jack-shm-registry");
        // Turning the exclusive lock into a shared one may let another
        // process take it exclusively in between; that one too sees no
        // server of ours, since ours only starts once the shared lock is held.
        return flock(fd, LOCK_SH) == 0;
    }();
    (void)held;
}

} // namespace

JackServer::JackServer(int periodFrames, int sampleRate)
    : sampleRate_(sampleRate)
    , periodFrames_(periodFrames)
{
    const int slot = claimSlot(lockFd_, std::chrono::steady_clock::now() + slotWait);
    if (slot < 0)
        return;
    name_ = "tambrix-test-" + std::to_string(slot);
    // A private /dev/shm starts without a registry.
    if (!hasPrivateShm())
        holdRegistryUntilExit();

    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    // No client of the test may start a server of its own by accident.
    setenv("JACK_NO_START_SERVER", "1", 1);
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});

    startWithRetries();
}

void JackServer::startWithRetries()
{
    // jackd refuses to start while the machine has too many servers (other
    // test runs, or one that is still shutting down), so a start that fails
    // early is tried again for a while.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!running_ && std::chrono::steady_clock::now() < deadline) {
        if (!startOnce(deadline))
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
}

void JackServer::kill()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status;
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    running_ = false;
}

bool JackServer::restart()
{
    if (name_.empty())
        return false;
    if (pid_ > 0)
        kill();
    startWithRetries();
    return running_;
}

bool JackServer::startOnce(std::chrono::steady_clock::time_point deadline)
{
    // A server of this name that answers already is not ours (a test run
    // that picks its names otherwise); connecting to it would test nothing.
    if (canConnect(name_))
        return false;
    const std::string rate = std::to_string(sampleRate_);
    const std::string period = std::to_string(periodFrames_);
    pid_ = fork();
    if (pid_ == 0) {
        // A test process that is killed must not leave its server behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, STDIN_FILENO);
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        execlp("jackd", "jackd", "--no-realtime", "-n", name_.c_str(), "-d", "dummy", "-r", rate.c_str(), "-p",
               period.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid_ < 0)
        return false;

    while (std::chrono::steady_clock::now() < deadline) {
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        if (canConnect(name_)) {
            running_ = true;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

JackServer::~JackServer()
{
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int status;
        while (waitpid(pid_, &status, WNOHANG) != pid_) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    unsetenv("JACK_DEFAULT_SERVER");
    if (lockFd_ >= 0)
        close(lockFd_);
}
