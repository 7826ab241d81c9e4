#pragma once

#include <QSettings>

#include <cstdint>

class QEvent;

// The settings object of a preset: a QSettings that knows when what it holds
// may have changed. What a press reads of a pad is kept between presses (a
// read of QSettings costs a lock, a key built anew and map look-ups, and on a
// core just woken by the press the first of them is the dearest), so it must
// be known for certain when the keys it came from may read differently.
//
// A QSettings object changes in three ways only: a write through it, a sync
// (which may read its file again), and the sync it runs itself on the event
// loop after a write. Each of them gives these settings a new version. Other
// QSettings objects opened on the same file share what it read and would
// change it too; the server opens none (every write reads and writes copies,
// every reload parses a copy), so those stay outside this count.
class PresetSettings : public QSettings
{
public:
    using QSettings::QSettings;

    // QSettings' own members, each followed by a new version. They hide
    // QSettings' (which are not virtual): a write through a QSettings& to
    // these settings would go uncounted, and the server makes none.
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    void clear();
    void sync();

    // Differs from the version of every other preset settings object, and
    // from this one's own before any change: a press that kept what it read
    // at one version may use it while the version is the same.
    std::uint64_t version() const noexcept { return version_; }

protected:
    bool event(QEvent* event) override;

private:
    void changed() noexcept;

    std::uint64_t version_ = nextVersion();

    static std::uint64_t nextVersion() noexcept;
};
