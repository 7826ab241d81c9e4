#pragma once

#include <QLockFile>
#include <QString>

// Holds the lock that QSettings takes around a write of an ini file (the file
// name with ".lock" appended), for as long as the object lives.
//
// A writer killed at the wrong moment leaves that lock behind, sometimes
// empty, and QSettings then waits about half a minute before it dares to
// take it over; it can also leave its temporary file (the file name and six
// more characters) beside the ini file. Taking the lock here first clears
// both at once, so the next write is neither frozen nor leaves litter: a lock
// whose owner has ended, or that names no owner at all, is removed, and while
// the lock is held no other writer can be using a temporary file, so after
// such an interruption every one found is left over and removed. What is
// removed is logged.
class SettingsFileLock
{
public:
    explicit SettingsFileLock(const QString& settingsPath);

    SettingsFileLock(const SettingsFileLock&) = delete;
    SettingsFileLock& operator=(const SettingsFileLock&) = delete;

    // False when another live program kept the lock for longer than we wait.
    bool locked() const { return lock_.isLocked(); }
    // Why it is not locked: LockFailedError when another program holds it,
    // PermissionError when the folder cannot be written.
    QLockFile::LockError error() const { return lock_.error(); }

private:
    void removeLeftoverTemporaryFiles(const QString& settingsPath);

    QLockFile lock_;
};
