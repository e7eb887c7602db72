/*
 * Checks the number text and unit suffix for chosen byte counts, with a fixed locale so that the
 * user's own settings cannot change the expected strings.
 */
#include "shared/FileSize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace pelorin {
namespace {

TEST(FileSizeTest, FormatsWithDecimalUnits) {
    struct Case {
        std::uint64_t bytes;
        const char* formatted;
        const char* suffix;
    } cases[] = {
        {0, "0", "B"},
        {999, "999", "B"},
        {1000, "1", "KB"},
        {1500, "1.5", "KB"},
        {1234567, "1.2", "MB"},
        {999999, "1,000", "KB"},  // the unit is chosen before rounding
        {1000000000000ULL, "1", "TB"},
        {18446744073709551615ULL, "18.4", "EB"},
    };
    for (const auto& c : cases) {
        FileSize size(c.bytes, "en_US");
        EXPECT_EQ(size.rawValue, c.bytes);
        EXPECT_EQ(size.formattedValue, c.formatted) << c.bytes;
        EXPECT_EQ(size.suffix, c.suffix) << c.bytes;
    }
    EXPECT_EQ(FileSize(1500, "en_US").completeStringValue(), "1.5 KB");
}

TEST(FileSizeTest, EachPowerOfAThousandTakesTheNextUnitUpToTheLargestCount) {
    std::size_t unit = 0;
    // Walks 1, 1,000, 1,000,000 and so on, with unit tracking the exponent; each value should read
    // "1" with its own prefix.
    for (std::uint64_t bytes = 1;; bytes *= 1000, ++unit) {
        ASSERT_LE(unit, FileSize::maxUnits) << bytes;
        const FileSize size(bytes, "en_US");
        EXPECT_EQ(size.formattedValue, "1") << bytes;
        EXPECT_EQ(size.suffix, std::string(FileSize::units[unit]) + "B") << bytes;
        // Leaves before the multiplication would overflow: the last value tested is 10^18, unit 6
        // ("EB"), as 10^21 does not fit in 64 bits.
        if (bytes > UINT64_MAX / 1000) break;
    }
}

TEST(FileSizeTest, TheLocaleChangesOnlyTheText) {
    FileSize english(1500, "en_US");
    FileSize german(1500, "de_DE");
    EXPECT_EQ(english.formattedValue, "1.5");
    // German writes the decimal separator as a comma; suffix and rawValue do not depend on the
    // locale.
    EXPECT_EQ(german.formattedValue, "1,5");
    EXPECT_EQ(english.suffix, german.suffix);
    EXPECT_EQ(english.rawValue, german.rawValue);
}

}  // namespace
}  // namespace pelorin
