#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

// Watches a set of files (the preset file and the samples it names) and calls
// back with the files that changed once they have been quiet for a short while after a change. Editors
// save in place (a change, maybe several while they write) or write a new
// file and rename it over the old one (the watched file is gone and a new one
// stands at the path); both end in one call once the writing has stopped.
class SettingsWatcher : public QObject
{
public:
    static constexpr int kQuietMilliseconds = 300;

    explicit SettingsWatcher(std::function<void(const QStringList&)> changed, QObject* parent = nullptr);

    // Replaces the files watched.
    void watch(const QStringList& files);

private:
    void noticed(const QString& file);
    void rewatch();

    std::function<void(const QStringList&)> changed_;
    QFileSystemWatcher watcher_;
    QTimer quiet_;
    QStringList files_;
    QStringList changedFiles_;
    // Files of files_ that were not there at the last look: one that has
    // appeared since is a change, even when the folder's own notice of it
    // came in before the file was watched and was taken for nothing new.
    QStringList absent_;
};
