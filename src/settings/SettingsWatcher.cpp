#include "SettingsWatcher.h"

#include <QFileInfo>
#include <QSet>

SettingsWatcher::SettingsWatcher(std::function<void(const QStringList&)> changed, QObject* parent)
    : QObject(parent)
    , changed_(std::move(changed))
{
    quiet_.setSingleShot(true);
    quiet_.setInterval(kQuietMilliseconds);
    connect(&quiet_, &QTimer::timeout, this, [this] {
        rewatch();
        const QStringList changed = changedFiles_;
        changedFiles_.clear();
        // What rewatch() noticed is in this call already; a change seen
        // from here on starts the wait again.
        quiet_.stop();
        changed_(changed);
    });
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this](const QString& file) { noticed(file); });
    // A rename over a watched file shows as a change of its folder.
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this](const QString&) {
        // Only when one of our files is new or gone; other files of the
        // folder come and go without a reload.
        for (const QString& file : files_) {
            if (!watcher_.files().contains(file) && QFileInfo::exists(file)) {
                noticed(file);
            }
        }
    });
}

void SettingsWatcher::watch(const QStringList& files)
{
    files_ = files;
    files_.removeDuplicates();
    // Paths still wanted keep their watch: dropped and added again, a file
    // saved in between (while a reload runs, say) would go unnoticed.
    QSet<QString> folders;
    for (const QString& file : files_)
        folders.insert(QFileInfo(file).absolutePath());
    QStringList unwanted;
    for (const QString& file : watcher_.files())
        if (!files_.contains(file))
            unwanted << file;
    for (const QString& folder : watcher_.directories())
        if (!folders.contains(folder))
            unwanted << folder;
    if (!unwanted.isEmpty())
        watcher_.removePaths(unwanted);
    rewatch();
}

void SettingsWatcher::noticed(const QString& file)
{
    if (!changedFiles_.contains(file))
        changedFiles_ << file;
    // Every change restarts the wait: the call comes when the writing is done.
    quiet_.start();
}

void SettingsWatcher::rewatch()
{
    // A file replaced by a rename is dropped by the watcher; the new file at
    // the same path is watched again.
    QSet<QString> folders;
    QStringList missing;
    QStringList absent;
    for (const QString& file : files_) {
        folders.insert(QFileInfo(file).absolutePath());
        if (!QFileInfo::exists(file)) {
            absent << file;
            continue;
        }
        if (!watcher_.files().contains(file))
            missing << file;
        if (absent_.contains(file))
            noticed(file);
    }
    absent_ = absent;
    if (!missing.isEmpty())
        watcher_.addPaths(missing);
    QStringList newFolders;
    for (const QString& folder : folders)
        if (!watcher_.directories().contains(folder))
            newFolders << folder;
    if (!newFolders.isEmpty())
        watcher_.addPaths(newFolders);
}
