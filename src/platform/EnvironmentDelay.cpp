/*
 * Takes a delay from an environment variable through a strict parser, and falls back to the
 * caller's value when the parser refuses the text.
 */
#include "platform/EnvironmentDelay.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <iostream>

namespace pelorin {

std::optional<std::chrono::milliseconds> parseDelayMilliseconds(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use: "12ms" gives 12 with `end` at the
    // "m", and only the comparison with the text's end refuses it.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return std::chrono::milliseconds(value);
}

std::chrono::milliseconds delayFromEnvironment(const char* variable, std::chrono::milliseconds standard) {
    const char* text = std::getenv(variable);
    if (!text || !*text) return standard;
    if (auto delay = parseDelayMilliseconds(text)) return *delay;
    std::cerr << "Ignoring " << variable << "=\"" << text << "\": it is not a number of milliseconds." << std::endl;
    return standard;
}

}  // namespace pelorin
