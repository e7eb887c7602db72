#pragma once
// The values an enumerated or a numeric setting takes: the numbers of its
// enum's enumerators, or a range; and the length a text setting may have. The brokers of the agent socket
// refuse others, and the configuration file's reader passes them over, so that no number a reader would not
// expect is stored.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/Value.h"

namespace pelorin {

class EntityDescription;

struct SettingLimits {
    // The numbers the setting takes, in their order; empty: any number from
    // `minimum` to `maximum`.
    std::span<const std::int64_t> choices;
    double minimum = 0;
    double maximum = 0;
    // A text setting's most bytes; 0: any length.
    std::size_t longestText = 0;
};

// The most bytes of the TypeScript lib list: every lib name the compiler
// knows fits many times over, and a tool's argument may not be much longer.
inline constexpr std::size_t kLongestTypeScriptLibList = 8192;

// The limits of the attribute `key` of objects of the entity (declared by
// it or by one of its parents); nullopt when it takes any value of its type.
std::optional<SettingLimits> settingLimits(const EntityDescription& entity, std::string_view key);

// Why `value` is not one the setting takes, as a sentence part naming the
// setting and what it takes ("outputStyle takes only 0 or 1, not 5");
// nullopt when it is one. A null value (no value) is always taken.
std::optional<std::string> settingLimitRefusal(std::string_view key, const SettingLimits& limits,
                                               const Value& value);

// Both at once: nullopt also for a setting without limits.
std::optional<std::string> settingLimitRefusal(const EntityDescription& entity, std::string_view key,
                                               const Value& value);

}  // namespace pelorin
