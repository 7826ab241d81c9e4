/*
 * Starts the server with posix_spawn, its standard output going into a pipe, and collects that
 * output only while one of the read methods runs. Both read methods add to the same output_, and
 * closeReader ends reading for both. waitForEnd reaps the child once and keeps its status. The
 * destructor kills and reaps a child that has not been reaped yet, then closes the pipe if it is
 * still open.
 */
#include "PipedServer.h"

#include <QProcessEnvironment>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

PipedServer::PipedServer(const QString& home, const QStringList& extraEnvironment)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& entry : extraEnvironment) {
        // The first equals sign splits the entry, so A=b=c sets A to b=c. An entry replaces an
        // inherited variable of the same name.
        const int equals = entry.indexOf('=');
        environment.insert(entry.left(equals), entry.mid(equals + 1));
    }
    std::vector<QByteArray> envStrings;
    for (const QString& entry : environment.toStringList())
        envStrings.push_back(entry.toLocal8Bit());
    // These pointers lead into the byte arrays of envStrings, which therefore has to outlive the
    // posix_spawn call.
    std::vector<char*> envp;
    for (QByteArray& entry : envStrings)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    QByteArray program = TAMBRIX_SERVER_PATH;
    QByteArray argument = home.toLocal8Bit();
    char* argv[] = {program.data(), argument.data(), nullptr};

    int ends[2];
    // Close-on-exec keeps both pipe ends themselves out of the server; the copy that dup2 makes as
    // its standard output does not carry the flag.
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The test process may ignore SIGPIPE or block signals; the server must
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
    const int failed = posix_spawn(&pid_, program.constData(), &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent has to drop its own write end: while that is open, reading never reports the end
    // of the output, even after the server has gone.
    close(ends[1]);
    reader_ = ends[0];
    if (failed != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start tambrix-server");
    }
}

PipedServer::~PipedServer()
{
    // Once reaped, the pid may belong to another process, so it must not be killed then.
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (reader_ >= 0)
        close(reader_);
}

bool PipedServer::readUntil(const QByteArray& text, std::chrono::milliseconds timeout)
{
    const auto until = Clock::now() + timeout;
    while (!output_.contains(text)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0 || reader_ < 0)
            return false;
        pollfd ready{reader_, POLLIN, 0};
        // A poll that times out or is interrupted goes back to the loop's head, where the time
        // left decides.
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[65536];
        const ssize_t n = read(reader_, buffer, sizeof buffer);
        if (n <= 0)
            return output_.contains(text); // the server has ended
        output_.append(buffer, static_cast<int>(n));
    }
    return true;
}

void PipedServer::readAvailable()
{
    if (reader_ < 0)
        return;
    for (;;) {
        pollfd ready{reader_, POLLIN, 0};
        if (poll(&ready, 1, 0) <= 0)
            return;
        char buffer[65536];
        const ssize_t n = read(reader_, buffer, sizeof buffer);
        if (n <= 0)
            return;
        output_.append(buffer, static_cast<int>(n));
    }
}

void PipedServer::closeReader()
{
    if (reader_ >= 0)
        close(reader_);
    // With -1 later reads return without touching the descriptor, and the destructor does not
    // close it a second time.
    reader_ = -1;
}

void PipedServer::sendSignal(int signal) const
{
    kill(pid_, signal);
}

std::optional<int> PipedServer::waitForEnd(std::chrono::milliseconds timeout)
{
    const auto until = Clock::now() + timeout;
    while (!reaped_) {
        // WNOHANG returns 0 while the server still runs, so this looks again every 5 ms. The
        // status is kept in status_ because a child can be reaped only once; later calls return
        // the stored value.
        const pid_t done = waitpid(pid_, &status_, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            break;
        }
        if (Clock::now() >= until)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status_;
}
