#pragma once
// Helpers for tests that need the main loop to turn.
#include <chrono>
#include <functional>

namespace pelorin::testing {

// Runs the main loop until `done` returns true or `timeout` passes.
// Returns whether `done` became true.
bool runLoopUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Runs the main loop for `duration`, processing every event that arrives.
void runLoopFor(std::chrono::milliseconds duration);

}  // namespace pelorin::testing
