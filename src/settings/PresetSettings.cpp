#include "PresetSettings.h"

#include <QEvent>

#include <atomic>

std::uint64_t PresetSettings::nextVersion() noexcept
{
    // One counter for every object, so that settings made at the address of
    // freed ones never look like them; a reload makes its settings on a
    // worker thread.
    static std::atomic<std::uint64_t> versions{0};
    return versions.fetch_add(1, std::memory_order_relaxed) + 1;
}

void PresetSettings::changed() noexcept
{
    version_ = nextVersion();
}

void PresetSettings::setValue(const QString& key, const QVariant& value)
{
    QSettings::setValue(key, value);
    changed();
}

void PresetSettings::remove(const QString& key)
{
    QSettings::remove(key);
    changed();
}

void PresetSettings::clear()
{
    QSettings::clear();
    changed();
}

void PresetSettings::sync()
{
    QSettings::sync();
    changed();
}

bool PresetSettings::event(QEvent* event)
{
    // The sync QSettings runs itself after a write reads the file again too.
    const bool update = event->type() == QEvent::UpdateRequest;
    const bool handled = QSettings::event(event);
    if (update)
        changed();
    return handled;
}
