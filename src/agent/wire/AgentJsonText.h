// Writing agent records as JSON text straight into a string, without
// building a JSON tree first, byte for byte as wirejson::dump() writes the
// tree of the same record: compact, "/" escaped as "\/", control characters
// escaped, invalid UTF-8 replaced by U+FFFD, numbers formatted alike, and
// non-finite numbers refused with AgentEncodingError. The records' coder
// (AgentWireMembers.h) writes each member with these.
//
// Included only by source files: it brings in nlohmann/json.
#pragma once

#include "agent/wire/AgentWireJson.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pelorin::wirejson {

// The quoted, escaped text of a string.
void appendString(std::string& out, std::string_view text);
void appendInteger(std::string& out, std::int64_t value);
void appendUnsigned(std::string& out, std::uint64_t value);
// Throws AgentEncodingError for a number that is not finite.
void appendDouble(std::string& out, double value);
void appendSettingValue(std::string& out, const AgentSettingValue& value);

} // namespace pelorin::wirejson
