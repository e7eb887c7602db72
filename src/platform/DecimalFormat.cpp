/*
 * Opens a new ICU formatter for each call, formats into a fixed UTF-16 buffer and converts that to
 * UTF-8, giving an empty string when a step reports an error.
 */
#include "platform/DecimalFormat.h"

#include <unicode/unum.h>
#include <unicode/ustring.h>

#include <memory>

namespace pelorin {

std::string formatDecimal(double value, int maxFractionDigits, const char* locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UNumberFormat, decltype(&unum_close)> format(
        unum_open(UNUM_DECIMAL, nullptr, 0, locale, nullptr, &status), &unum_close);
    if (U_FAILURE(status) || !format) return {};
    unum_setAttribute(format.get(), UNUM_MIN_FRACTION_DIGITS, 0);
    unum_setAttribute(format.get(), UNUM_MAX_FRACTION_DIGITS, maxFractionDigits);
    // Ties go to the even neighbour: with no fraction digits 2.5 gives 2 and 3.5 gives 4.
    unum_setAttribute(format.get(), UNUM_ROUNDING_MODE, UNUM_ROUND_HALFEVEN);
    UChar buffer[128];
    int32_t length = unum_formatDouble(format.get(), value, buffer, 128, nullptr, &status);
    if (U_FAILURE(status) || length <= 0) return {};
    // One UTF-16 unit needs at most 3 UTF-8 bytes, so 128 units take at most 384.
    char utf8[512];
    int32_t utf8Length = 0;
    u_strToUTF8(utf8, sizeof utf8, &utf8Length, buffer, length, &status);
    if (U_FAILURE(status)) return {};
    return std::string(utf8, static_cast<std::size_t>(utf8Length));
}

}  // namespace pelorin
