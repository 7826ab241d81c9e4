/*
 * Destroys replaced settings on one worker thread at a time.
 */
#include "RetiredSettings.h"

#include <utility>

RetiredSettings::~RetiredSettings()
{
    if (worker_.joinable())
        worker_.join();
}

void RetiredSettings::retire(std::unique_ptr<QSettings> settings)
{
    if (!settings)
        return;
    // Assigning to a thread that is still joinable would call std::terminate.
    if (worker_.joinable())
        worker_.join();
    worker_ = std::thread([retired = std::move(settings)]() mutable { retired.reset(); });
}
