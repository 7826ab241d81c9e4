#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

// Sends presses to a server at a steady rate from a thread of its own, as
// press and release datagrams, the pads taken in turn (1, 2, ... pads, 1, ...).
// Every press is followed by the release of the press sent `holdPresses`
// before, so each pad is held for that many presses' time; the last presses
// are released once the time is up, so every press has its release.
//
// The schedule is counted from the start: at time t, rate * t presses should
// have gone. The thread wakes every millisecond and sends what is due, so a
// late wake-up is caught up with a burst and the rate does not drift.
class PressPacer
{
public:
    struct Plan
    {
        std::string host = "127.0.0.1";
        std::uint16_t port = 0;
        int pads = 16;
        double pressesPerSecond = 20000;
        std::chrono::duration<double> length{600};
        long holdPresses = 8;
    };

    explicit PressPacer(const Plan& plan);
    // Stops early if still running.
    ~PressPacer();

    PressPacer(const PressPacer&) = delete;
    PressPacer& operator=(const PressPacer&) = delete;

    void start();
    void stop() { stopRequested_.store(true); }
    bool finished() const { return finished_.load(); }
    void join();

    long long pressesSent() const { return presses_.load(); }
    long long releasesSent() const { return releases_.load(); }
    long long sendFailures() const { return failures_.load(); }
    // The most presses that were ever due but not yet sent at a wake-up.
    long long mostBehind() const { return mostBehind_.load(); }
    // From the first press to the last release.
    std::chrono::duration<double> sendingTime() const { return std::chrono::duration<double>(sendingSeconds_.load()); }

private:
    void run();

    Plan plan_;
    std::thread thread_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> finished_{false};
    std::atomic<long long> presses_{0};
    std::atomic<long long> releases_{0};
    std::atomic<long long> failures_{0};
    std::atomic<long long> mostBehind_{0};
    std::atomic<double> sendingSeconds_{0};
};
