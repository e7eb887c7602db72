#pragma once
// Waiting in a test for something another thread or process does: poll a
// condition until it holds or a generous deadline passes. The deadline is
// only there so that a broken build fails instead of hanging; a loaded
// machine must never reach it. (Code that needs the main loop to turn while
// it waits uses runLoopUntil of LoopTesting.h.)
#include <chrono>
#include <thread>

namespace pelorin::testing {

// The deadline of a wait when the test names none.
inline constexpr std::chrono::milliseconds eventuallyDeadline = std::chrono::seconds(60);

// Calls `condition` until it returns true (the result: true) or `deadline`
// passes (false), pausing `interval` between calls.
template <typename Condition>
bool eventually(Condition&& condition, std::chrono::milliseconds deadline = eventuallyDeadline,
                std::chrono::milliseconds interval = std::chrono::milliseconds(20)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(interval);
    }
}

}  // namespace pelorin::testing
