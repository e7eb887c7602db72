#pragma once
// Measures how late the main loop runs its timers: a repeating timer ticks
// every `interval`, and each tick records by how much the time since the
// previous tick exceeded the interval. The worst such delay says for how
// long the main thread was held by one piece of work. Start and read it on
// the main thread.
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/MainLoop.h"

namespace pelorin {

class MainLoopLagProbe {
public:
    explicit MainLoopLagProbe(std::chrono::milliseconds interval = std::chrono::milliseconds(5));
    // Each delay over `threshold` is also written to standard error as it
    // happens, with the seconds since start(); none when zero.
    void setReportThreshold(std::chrono::milliseconds threshold) { threshold_ = threshold; }
    ~MainLoopLagProbe();
    MainLoopLagProbe(const MainLoopLagProbe&) = delete;
    MainLoopLagProbe& operator=(const MainLoopLagProbe&) = delete;

    void start();
    void stop();
    // The work started so far is the program's launch: the next tick's
    // delay is kept apart as the launch's, and the worst delay from then on
    // is reported on its own too.
    void markLaunched() { markPending_ = true; }

    double worstDelayMilliseconds() const { return static_cast<double>(worstMicroseconds_) / 1000.0; }
    double launchDelayMilliseconds() const { return static_cast<double>(launchMicroseconds_) / 1000.0; }
    double worstDelayAfterLaunchMilliseconds() const { return static_cast<double>(worstAfterLaunchMicroseconds_) / 1000.0; }
    std::uint64_t ticks() const { return ticks_; }
    // One line for standard error: the worst delay and the number of ticks
    // (and, once launched, the launch's delay and the worst one after it).
    std::string report() const;

private:
    void tick();

    std::chrono::milliseconds interval_;
    MainLoop::TimerId timer_ = 0;
    std::chrono::steady_clock::time_point last_{};
    std::chrono::steady_clock::time_point started_{};
    std::int64_t lastProcessor_ = 0;
    std::chrono::milliseconds threshold_{0};
    std::int64_t worstMicroseconds_ = 0;
    bool markPending_ = false;
    bool launched_ = false;
    std::int64_t launchMicroseconds_ = 0;
    std::int64_t worstAfterLaunchMicroseconds_ = 0;
    std::uint64_t ticks_ = 0;
};

}  // namespace pelorin
