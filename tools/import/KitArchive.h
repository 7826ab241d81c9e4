#pragma once

// Unpacks a .h2drumkit (a tar archive, usually gzip-compressed) into a folder,
// refusing every entry that would land outside it.

#include <QString>

// Far beyond Debian's largest kit (156 MB unpacked) and any kit one would
// play, small enough that an archive bomb stops long before the disk fills.
constexpr long long kMaxUnpackedBytes = 2LL * 1024 * 1024 * 1024;
constexpr int kMaxArchiveEntries = 20000;

// Unpacks `archive` into the existing, empty folder `into`. Returns an empty
// text when it worked, else what was wrong (the entry named); what was
// unpacked before the failure stays in `into` for the caller to remove.
// Entries that climb out (an absolute path, a "..", a symbolic or hard link
// that points outside), devices and FIFOs are refused.
// `maxBytes` caps what it unpacks, all entries together.
QString unpackKitArchive(const QString& archive, const QString& into, long long maxBytes = kMaxUnpackedBytes);

// True when the relative path (as written in an archive, "/"-separated) stays
// inside its folder: not absolute, and no ".." that climbs above the top.
bool staysInside(const QString& relativePath);
