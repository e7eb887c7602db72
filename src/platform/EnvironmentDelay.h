#pragma once
// Delays that tests may shorten: the program takes the delay from an
// environment variable when it holds a whole number of milliseconds, and
// keeps its own otherwise.
#include <chrono>
#include <optional>
#include <string_view>

namespace pelorin {

// The delay in `text` (a whole number of milliseconds, 0 or more), or
// nothing when `text` is not one.
std::optional<std::chrono::milliseconds> parseDelayMilliseconds(std::string_view text);

// The delay named by the environment variable `variable`, else `standard`.
// A value that is not a delay is reported on standard error and ignored.
std::chrono::milliseconds delayFromEnvironment(const char* variable, std::chrono::milliseconds standard);

}  // namespace pelorin
