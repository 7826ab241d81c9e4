#include "PrivateShm.h"

#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool entered = false;

bool writeFile(const char* path, const std::string& text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written;
}

// Maps the user and group to themselves inside a new user namespace, which
// gives the rights to mount in the mount namespace made with it.
bool enterUserNamespace()
{
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWIPC) != 0)
        return false;
    return writeFile("/proc/self/setgroups", "deny") &&
           writeFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
           writeFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

// Nothing mounted here may reach the machine's own mount table.
bool mountFreshShm()
{
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") == 0;
}

// Half a user namespace (one whose mapping or mount is refused) would leave
// the process with a changed identity and nothing gained, so that way is
// first tried in a child that only reports whether it got through.
bool userNamespaceWorks()
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
        _exit(enterUserNamespace() && mountFreshShm() ? 0 : 1);
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

bool enterPrivateShm()
{
    if (entered)
        return true;
    if (unshare(CLONE_NEWNS | CLONE_NEWIPC) == 0)
        entered = mountFreshShm();
    else if (userNamespaceWorks())
        entered = enterUserNamespace() && mountFreshShm();
    return entered;
}

bool hasPrivateShm()
{
    return entered;
}
