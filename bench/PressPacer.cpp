/*
 * Runs a paced sending loop on one worker thread and publishes its progress through atomics that
 * other threads can read meanwhile. A stop request is noticed between bursts, and the closing
 * releases still go out before join returns. Presses are numbered from 0, and the number alone
 * gives the pad and the release due, so no list of held pads is kept.
 */
#include "PressPacer.h"

#include "ControlProtocol.h"
#include "UdpSender.h"

#include <algorithm>
#include <cstdio>
#include <exception>

PressPacer::PressPacer(const Plan& plan)
    : plan_(plan)
{ }

PressPacer::~PressPacer()
{
    // Without the stop, join would wait out the whole plan.
    stop();
    join();
}

void PressPacer::start()
{
    thread_ = std::thread(&PressPacer::run, this);
}

void PressPacer::join()
{
    if (thread_.joinable())
        thread_.join();
}

void PressPacer::run()
{
    using Clock = std::chrono::steady_clock;
    try {
        controller::UdpSender sender(plan_.host, plan_.port);
        const auto padOf = [this](long long press) { return static_cast<std::uint16_t>(press % plan_.pads + 1); };
        // A full receive queue drops datagrams without telling the sender;
        // only errors of the sender's own socket end up here.
        const auto send = [&](ControlCommand command, std::uint16_t pad, std::atomic<long long>& counter) {
            try {
                sender.send(encodeControlDatagram(command, pad));
                counter.fetch_add(1, std::memory_order_relaxed);
            } catch (const std::exception&) {
                failures_.fetch_add(1, std::memory_order_relaxed);
            }
        };

        const long long total = static_cast<long long>(plan_.pressesPerSecond * plan_.length.count());
        const auto start = Clock::now();
        long long next = 0;
        auto wake = start;
        while (next < total && !stopRequested_.load(std::memory_order_relaxed)) {
            const std::chrono::duration<double> elapsed = Clock::now() - start;
            // After 5 ms at 20000 a second, 100 are due; the cap keeps a late wake-up from passing
            // the total.
            const long long due = std::min(total, static_cast<long long>(elapsed.count() * plan_.pressesPerSecond));
            mostBehind_.store(std::max(mostBehind_.load(std::memory_order_relaxed), due - next),
                              std::memory_order_relaxed);
            for (; next < due; ++next) {
                send(ControlCommand::Press, padOf(next), presses_);
                if (next >= plan_.holdPresses)
                    send(ControlCommand::Release, padOf(next - plan_.holdPresses), releases_);
            }
            wake += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(wake);
        }
        // Stopped after 5 presses with 8 held, the start is clamped to 0 and presses 0 to 4 are
        // released.
        for (long long held = std::max(0LL, next - plan_.holdPresses); held < next; ++held)
            send(ControlCommand::Release, padOf(held), releases_);
        sendingSeconds_.store(std::chrono::duration<double>(Clock::now() - start).count());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tambrix-soak: cannot send: %s\n", e.what());
    }
    // Set after a failure too, and after the sending time, so whoever sees it finds that time
    // final.
    finished_.store(true);
}
