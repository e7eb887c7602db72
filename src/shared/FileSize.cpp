/*
 * Scales a byte count by thousands to the largest fitting unit, then formats it to at most one
 * decimal: 1,234,567 becomes 1.234567 after two divisions, shown as "1.2" and "MB".
 */
#include "shared/FileSize.h"

#include "platform/DecimalFormat.h"

namespace pelorin {

FileSize::FileSize(std::uint64_t raw, const char* locale) : rawValue(raw) {
    double value = static_cast<double>(raw);
    std::size_t unit = 0;
    if (raw >= 1000) {
        value /= 1000;
        unit = 1;
        while (value >= 1000 && unit < maxUnits) {
            value /= 1000;
            ++unit;
        }
    }
    // The unit is chosen before rounding: 999,999 bytes read "1,000 KB".
    formattedValue = formatDecimal(value, 1, locale);
    if (formattedValue.empty()) formattedValue = "-";
    suffix = units[unit];
    suffix.push_back('B');
}

}  // namespace pelorin
