#pragma once
// The wait of a warm tool pool's idle watch: it ends the pool's processes
// that stay idle too long, and otherwise sleeps until one goes idle again
// or the earliest of them is due. Called by the watch's own thread with the
// pool's lock held.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>

namespace pelorin {

// Waits until `timesWentIdle` moves on, `due` comes (forever without one)
// or a stop is asked.
inline void waitForIdleChange(std::condition_variable_any& wentIdle, std::unique_lock<std::mutex>& lock,
                              const std::stop_token& stop, const std::uint64_t& timesWentIdle,
                              std::optional<std::chrono::steady_clock::time_point> due) {
    const std::uint64_t seen = timesWentIdle;
    const auto movedOn = [&] { return timesWentIdle != seen; };
    if (due)
        wentIdle.wait_until(lock, stop, *due, movedOn);
    else
        wentIdle.wait(lock, stop, movedOn);
}

}  // namespace pelorin
