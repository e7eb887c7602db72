/*
 * Measures how late the main loop runs a repeating timer, as a sign of how long other work held it
 * up. Starting takes baselines of wall-clock and thread processor time; each tick compares itself
 * with the previous one, updates the worst delays and moves the baselines on. The report formats
 * the totals gathered so far.
 */
#include "platform/MainLoopLagProbe.h"

#include <time.h>

#include <algorithm>
#include <cstdio>

namespace pelorin {

namespace {

// The processor time the calling thread has used, in microseconds.
std::int64_t threadProcessorMicroseconds() {
    timespec t{};
    if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0;
    return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

}  // namespace

MainLoopLagProbe::MainLoopLagProbe(std::chrono::milliseconds interval) : interval_(interval) {}

// The timer's callback captures `this`, so it must be cancelled before the members go.
MainLoopLagProbe::~MainLoopLagProbe() { stop(); }

// Call on the main thread: the processor baseline is the calling thread's, and ticks compare it
// with the main thread's. Worst delays and the tick count carry over a restart.
void MainLoopLagProbe::start() {
    stop();
    last_ = std::chrono::steady_clock::now();
    lastProcessor_ = threadProcessorMicroseconds();
    started_ = last_;
    timer_ = MainLoop::every(interval_, [this] { tick(); });
}

void MainLoopLagProbe::stop() {
    if (timer_ != 0) MainLoop::cancel(timer_);
    timer_ = 0;
}

void MainLoopLagProbe::tick() {
    const auto now = std::chrono::steady_clock::now();
    // With a 10 ms interval, a tick 35 ms after the last is 25 ms late; an early one gives a
    // negative value.
    const auto late = std::chrono::duration_cast<std::chrono::microseconds>(now - last_ - interval_).count();
    worstMicroseconds_ = std::max<std::int64_t>(worstMicroseconds_, late);
    // The first tick after a mark counts as the launch delay and stays out of the after-launch
    // worst.
    if (markPending_) {
        markPending_ = false;
        launched_ = true;
        launchMicroseconds_ = std::max<std::int64_t>(late, 0);
    } else if (launched_) {
        worstAfterLaunchMicroseconds_ = std::max<std::int64_t>(worstAfterLaunchMicroseconds_, late);
    }
    // How much of the wait the main thread spent working (the rest it was
    // waiting for a processor, or sleeping).
    const std::int64_t processor = threadProcessorMicroseconds();
    const std::int64_t worked = processor - lastProcessor_;
    if (threshold_.count() > 0 && late > threshold_.count() * 1000)
        std::fprintf(stderr, "main loop late by %.1f ms at %.3f s (the main thread worked %.1f ms of it)\n",
                     static_cast<double>(late) / 1000.0, std::chrono::duration<double>(now - started_).count(),
                     static_cast<double>(worked) / 1000.0);
    last_ = now;
    lastProcessor_ = processor;
    ++ticks_;
}

std::string MainLoopLagProbe::report() const {
    char line[192];
    int n = std::snprintf(line, sizeof line, "main loop probe: worst delay %.1f ms over %llu ticks of %lld ms",
                          worstDelayMilliseconds(), static_cast<unsigned long long>(ticks_),
                          static_cast<long long>(interval_.count()));
    // snprintf returns the untruncated length, so this check keeps the remaining size from
    // wrapping around.
    if (launched_ && n > 0 && static_cast<std::size_t>(n) < sizeof line)
        std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n),
                      " (launch %.1f ms, worst after launch %.1f ms)", launchDelayMilliseconds(),
                      worstDelayAfterLaunchMilliseconds());
    return line;
}

}  // namespace pelorin
