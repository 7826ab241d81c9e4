#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <tuple>

// What tells one version of a file from the next, and one file from another
// whatever path names it (a link, "." and ".." segments): its device and
// inode, which a save by rename changes, and its size and modification time
// to the nanosecond, which a save in place changes. The one check of "has
// this file changed" for the samples and the preset file alike.
struct FileStamp
{
    dev_t device;
    ino_t inode;
    off_t size;
    long long modifiedNs;

    bool operator==(const FileStamp& other) const
    {
        return std::tie(device, inode, size, modifiedNs) ==
               std::tie(other.device, other.inode, other.size, other.modifiedNs);
    }
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
    bool operator<(const FileStamp& other) const
    {
        return std::tie(device, inode, size, modifiedNs) <
               std::tie(other.device, other.inode, other.size, other.modifiedNs);
    }
};

// The stamp of the regular file at `path` (its bytes as the system takes
// them, UTF-8 here; links followed); nothing when there is none, or when it
// is something else, such as a folder: nothing there could be loaded.
std::optional<FileStamp> fileStamp(const std::string& path);
