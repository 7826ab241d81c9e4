/*
 * Starts a program with posix_spawn, its standard output and standard error on separate pipes, and
 * follows it until it ends. The output pipe is read only through readOutput, while the error pipe
 * is emptied as a side effect of readOutput, waitForEnd and errors. A descriptor of -1 marks a
 * pipe that is finished with. Noticing the end and collecting it are two steps: ended only looks,
 * and waitForEnd reaps the child and keeps its status. runProcess puts these together, reading
 * output until it ends and then waiting for the status within one shared deadline.
 */
#include "ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// This process's environment with the entries given set on top of it.
std::vector<std::string> environmentWith(const std::vector<std::string>& changes)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry)
        result.emplace_back(*entry);
    for (const std::string& change : changes) {
        // The name keeps its '=', so a change of "PATH=/x" compares against "PATH=" and leaves an
        // entry such as "PATHEXT=y" alone.
        const std::string name = change.substr(0, change.find('=') + 1);
        const auto same = [&name](const std::string& entry) { return entry.compare(0, name.size(), name) == 0; };
        result.erase(std::remove_if(result.begin(), result.end(), same), result.end());
        result.push_back(change);
    }
    return result;
}

// The pointers borrow the strings' own buffers, so `words` must outlive the result and stay
// unchanged meanwhile. The closing null is how posix_spawn finds the end of the list.
std::vector<char*> pointersTo(std::vector<std::string>& words)
{
    std::vector<char*> pointers;
    for (std::string& word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

bool readable(int fd)
{
    pollfd ready{fd, POLLIN, 0};
    // A hangup also makes poll return above zero, so a pipe at its end counts as readable and the
    // read that follows returns 0 at once.
    return poll(&ready, 1, 0) > 0;
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& command, const Options& options)
{
    if (command.empty())
        throw std::invalid_argument("no program to run");
    std::vector<std::string> arguments = command;
    std::vector<std::string> environment = environmentWith(options.environment);
    std::vector<char*> argv = pointersTo(arguments);
    std::vector<char*> envp = pointersTo(environment);

    int out[2];
    int err[2];
    // Close-on-exec keeps the pipe's original descriptors out of the child; the copies dup2 makes
    // on 1 and 2 lack the flag and survive. A child that inherited its own read end would never
    // get SIGPIPE after closeOutput.
    if (pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        throw std::runtime_error("no pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (!options.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDirectory.c_str());
    // The test process may ignore SIGPIPE or block signals; the child must
    // start as it would from a shell.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // The error comes back as the return value, not in errno, which is why strerror is given
    // `failed` below.
    const int failed = posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // With the write ends still open here, the pipes would never report their end, even after the
    // child was gone.
    close(out[1]);
    close(err[1]);
    output_ = out[0];
    errorPipe_ = err[0];
    // A constructor that throws gets no destructor call, so the read ends are closed by hand.
    if (failed != 0) {
        close(output_);
        close(errorPipe_);
        pid_ = -1;
        throw std::runtime_error("cannot start " + command.front() + ": " + std::strerror(failed));
    }
}

ChildProcess::~ChildProcess()
{
    // Once reaped, the pid may belong to another process, so it is signalled only before that.
    // SIGKILL cannot be caught, so the blocking wait ends and leaves no zombie.
    if (!reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0)
        close(output_);
    if (errorPipe_ >= 0)
        close(errorPipe_);
}

void ChildProcess::readErrors()
{
    // Asking poll before each read keeps this from blocking while the child is silent but still
    // holds the pipe open.
    while (errorPipe_ >= 0 && readable(errorPipe_)) {
        char buffer[65536];
        const ssize_t n = read(errorPipe_, buffer, sizeof buffer);
        if (n > 0) {
            errors_.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            close(errorPipe_);
            errorPipe_ = -1;
        }
    }
}

const std::string& ChildProcess::errors()
{
    readErrors();
    return errors_;
}

bool ChildProcess::ended()
{
    if (reaped_)
        return true;
    // WNOWAIT leaves the end to be taken by waitForEnd.
    siginfo_t info{};
    // With WNOHANG, waitid also returns 0 when nothing has ended, leaving si_pid at the zero set
    // above; the comparison with pid_ tells the two apart.
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
}

bool ChildProcess::running()
{
    return !ended();
}

std::string ChildProcess::readOutput(Clock::time_point until)
{
    for (;;) {
        readErrors();
        if (output_ < 0)
            return {};
        // In slices, so that the end of a child whose output a process it
        // started still holds open is seen as the end of the output.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd ready{output_, POLLIN, 0};
        // With 250 ms left this waits at most 100 ms, then the loop empties standard error and
        // checks the child again. A deadline already past gives 0, so output that is waiting is
        // still returned.
        const int polled = poll(&ready, 1, static_cast<int>(std::clamp<long long>(left, 0, 100)));
        if (polled > 0) {
            char buffer[65536];
            const ssize_t n = read(output_, buffer, sizeof buffer);
            if (n > 0)
                return std::string(buffer, static_cast<std::size_t>(n));
            if (n == 0 || errno != EINTR)
                closeOutput();
            continue;
        }
        // Whatever the child wrote before its end is in the pipe by now.
        if (polled == 0 && ended() && !readable(output_)) {
            closeOutput();
            return {};
        }
        if (Clock::now() >= until)
            return {};
    }
}

void ChildProcess::closeOutput()
{
    if (output_ >= 0)
        close(output_);
    output_ = -1;
}

void ChildProcess::sendSignal(int signal) const
{
    kill(pid_, signal);
}

// Standard output is not read here: a child with more to write than the pipe holds reaches its end
// only if the caller has read or closed it. Later calls return the stored status without waiting.
std::optional<int> ChildProcess::waitForEnd(std::chrono::milliseconds timeout)
{
    const auto until = Clock::now() + timeout;
    while (!reaped_) {
        // A child blocked on a full error pipe would never end, so the pipe is emptied on each
        // turn.
        readErrors();
        if (waitpid(pid_, &status_, WNOHANG) == pid_) {
            reaped_ = true;
            break;
        }
        if (Clock::now() >= until)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Picks up what was written between the last read and the end.
    readErrors();
    return status_;
}

ProcessResult runProcess(const std::vector<std::string>& command, std::chrono::milliseconds timeout,
                         const ChildProcess::Options& options)
{
    // Taken before the start, so that launching, reading and waiting share the one timeout.
    const auto until = ChildProcess::Clock::now() + timeout;
    ChildProcess child(command, options);
    ProcessResult result;
    while (!child.outputEnded() && ChildProcess::Clock::now() < until)
        result.out += child.readOutput(until);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - ChildProcess::Clock::now());
    // Output that has not ended by the timeout is a run that did not end.
    if (child.outputEnded())
        result.waitStatus = child.waitForEnd(std::max(left, std::chrono::milliseconds(0)));
    result.err = child.errors();
    // After "exit 3" exitStatus is 3; after a signal it stays -1 while waitStatus tells which
    // signal. Without a waitStatus the child is killed as `child` goes out of scope.
    if (result.waitStatus && WIFEXITED(*result.waitStatus))
        result.exitStatus = WEXITSTATUS(*result.waitStatus);
    return result;
}
