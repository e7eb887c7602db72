#pragma once
// Conversions of pelorin::Date (seconds since 2001-01-01 00:00:00 UTC).
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Value.h"

namespace pelorin {

// Seconds from 1970-01-01 to 2001-01-01 (UTC).
inline constexpr double kSecondsFrom1970To2001 = 978307200.0;

Date dateNow();
Date dateFromUnixSeconds(double secondsSince1970);
double unixSecondsFromDate(Date date);
Date dateFromTimePoint(std::chrono::system_clock::time_point timePoint);
std::chrono::system_clock::time_point timePointFromDate(Date date);

// ISO 8601 in UTC, "2001-01-01T00:00:00Z" (whole seconds) or with
// milliseconds, "2001-01-01T00:00:00.000Z".
std::string iso8601String(Date date, bool withMilliseconds = false);
// Parses "YYYY-MM-DDTHH:MM:SS[.fff](Z|±HH:MM|±HHMM)"; nullopt otherwise.
std::optional<Date> dateFromISO8601(std::string_view text);

}  // namespace pelorin
