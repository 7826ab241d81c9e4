/*
 * Turns a path into the identity and version of the regular file it leads to, with a single stat
 * call.
 */
#include "FileStamp.h"

#include <sys/stat.h>

std::optional<FileStamp> fileStamp(const std::string& path)
{
    struct stat status;
    if (path.empty() || ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return FileStamp{status.st_dev, status.st_ino, status.st_size,
                     static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec};
}
