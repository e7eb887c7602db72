#pragma once
#include <string>

namespace pelorin {

// Formats a number in the decimal style of a locale (grouping and decimal
// separators) with at most `maxFractionDigits` fraction digits, rounding half
// to even. `locale` is an ICU locale name ("en_US", "de_DE"); nullptr uses
// the user's locale. Empty when formatting fails.
std::string formatDecimal(double value, int maxFractionDigits, const char* locale = nullptr);

}  // namespace pelorin
