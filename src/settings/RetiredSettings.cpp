/*
 * Frees replaced settings on one worker thread, joined before the next hand-over and at
 * destruction.
 */
#include "RetiredSettings.h"

#include <utility>

RetiredSettings::~RetiredSettings()
{
    if (worker_.joinable())
        worker_.join();
}

void RetiredSettings::retire(std::unique_ptr<QSettings> settings, std::shared_ptr<void> readAhead)
{
    if (!settings && !readAhead)
        return;
    // Assigning to a still joinable std::thread would call std::terminate.
    if (worker_.joinable())
        worker_.join();
    worker_ = std::thread([retired = std::move(settings), readAhead = std::move(readAhead)]() mutable {
        readAhead.reset();
        retired.reset();
    });
}
