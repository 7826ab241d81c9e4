#pragma once

#include <QSettings>

#include <memory>
#include <thread>

// Settings that a reload replaced, destroyed on a thread of their own: giving
// back a big preset's parse takes tens of milliseconds that the event loop
// would not serve a pad in. Nothing may read them any more; they have no
// pending writes and no events, so no thread of theirs is needed. What was
// read from them ahead goes with them, on the same thread: freed on the event
// loop while that thread gives back the memory of the same worker, it would
// wait for the allocator's lock, which that thread hardly ever lets go.
class RetiredSettings
{
public:
    RetiredSettings() = default;
    // Waits for the last to go.
    ~RetiredSettings();
    RetiredSettings(const RetiredSettings&) = delete;
    RetiredSettings& operator=(const RetiredSettings&) = delete;

    // Waits for the ones retired before (long gone by the next save).
    void retire(std::unique_ptr<QSettings> settings, std::shared_ptr<void> readAhead = nullptr);

private:
    std::thread worker_;
};
