/*
 * Keeps timers in a map and runs them on the calling thread as the test advances a simulated
 * clock, so nothing really waits. One-shot and repeating timers share one record, told apart by an
 * interval of zero.
 */
#pragma once
// Timers for tests of RefreshDispatch on a clock the test moves forward.
#include "preview/RefreshDispatch.h"

#include <chrono>
#include <functional>
#include <map>

namespace pelorin::testing {

class ManualScheduler : public RefreshDispatch::Scheduler {
  public:
    TimerId after(std::chrono::milliseconds delay, std::function<void()> fn) override {
        return add(delay, std::chrono::milliseconds(0), std::move(fn));
    }
    TimerId every(std::chrono::milliseconds interval, std::function<void()> fn) override {
        return add(interval, interval, std::move(fn));
    }
    void cancel(TimerId id) override { timers_.erase(id); }

    // Runs every timer that falls due, in time order.
    void advance(std::chrono::milliseconds by) {
        const auto end = now_ + by;
        while (true) {
            auto next = timers_.end();
            // The strict comparison lets the lower id, the timer added first, win when two fall
            // due together.
            for (auto it = timers_.begin(); it != timers_.end(); ++it)
                if (it->second.due <= end && (next == timers_.end() || it->second.due < next->second.due))
                    next = it;
            if (next == timers_.end()) break;
            // The clock stands at the due time during the call, so timers added there count from
            // it. A 100 ms repeat advanced by 250 runs at 100 and 200, and is next due at 300.
            now_ = next->second.due;
            // Copied, and the timer rescheduled or erased, before the call, because the callback
            // may cancel this very timer.
            auto fn = next->second.fn;
            if (next->second.interval.count() > 0)
                next->second.due += next->second.interval;
            else
                timers_.erase(next);
            fn();
        }
        now_ = end;
    }
    std::size_t pending() const { return timers_.size(); }

  private:
    struct Timer {
        std::chrono::milliseconds due;
        std::chrono::milliseconds interval;
        std::function<void()> fn;
    };
    TimerId add(std::chrono::milliseconds delay, std::chrono::milliseconds interval,
                std::function<void()> fn) {
        timers_[++lastId_] = Timer{now_ + delay, interval, std::move(fn)};
        return lastId_;
    }
    std::chrono::milliseconds now_{0};
    TimerId lastId_ = 0;
    std::map<TimerId, Timer> timers_;
};

}  // namespace pelorin::testing
