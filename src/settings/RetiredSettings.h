#pragma once

#include <QSettings>

#include <memory>
#include <thread>

// Settings that a reload replaced, destroyed on a thread of their own: giving
// back a big preset's parse takes tens of milliseconds that the event loop
// would not serve a pad in. Nothing may read them any more; they have no
// pending writes and no events, so no thread of theirs is needed.
class RetiredSettings
{
public:
    RetiredSettings() = default;
    // Waits for the last to go.
    ~RetiredSettings();
    RetiredSettings(const RetiredSettings&) = delete;
    RetiredSettings& operator=(const RetiredSettings&) = delete;

    // Waits for the ones retired before (long gone by the next save).
    void retire(std::unique_ptr<QSettings> settings);

private:
    std::thread worker_;
};
