/*
 * Checks that the direct JSON text writers give the same bytes as dumping a JSON tree of the same
 * value. Strings are tested with chosen cases and then with random bytes, numbers with edge values
 * and random bit patterns. The tree encoder serves as the reference, so a change in either writer
 * shows up as a difference.
 */
#include "agent/wire/AgentJsonText.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

namespace pelorin {
namespace {

using wirejson::Json;

std::string textOf(std::string_view s) {
    std::string out;
    wirejson::appendString(out, s);
    return out;
}

// What the tree encoder writes for the same string.
std::string treeTextOf(std::string_view s) { return wirejson::dump(Json(std::string(s))); }

TEST(AgentJsonText, StringsAreEscapedLikeTheTreeEncoder) {
    struct Case {
        // A std::string rather than a C string, so that a case can hold a NUL byte.
        std::string in;
        std::string out;
    };
    // For example, E2 82 fits the start of a three-byte character, so both bytes become one U+FFFD
    // and the "/" after them is escaped as usual. In E0 80 AF the second byte must be at least A0,
    // so E0 is replaced alone, and 80 and AF are then replaced one by one, giving three.
    const Case cases[] = {
        {"", R"("")"},
        {"a/b", R"("a\/b")"},
        {"q\"b\\", R"("q\"b\\")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string("\0\x01\x0b\x1f", 4), R"("\u0000\u0001\u000b\u001f")"},
        {"\x7f", "\"\x7f\""},
        {"caf\xc3\xa9 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xf0\x9f\x98\x80\""},
        // Malformed UTF-8: one U+FFFD for each maximal bad part; a byte that
        // breaks a sequence starts the next character.
        {"\xff", "\"\xef\xbf\xbd\""},
        {"\x80\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
        {"a\xc3", "\"a\xef\xbf\xbd\""},
        {"\xe2\x82/", "\"\xef\xbf\xbd\\/\""},
        {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xe0\x80\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xf4\x90\x80\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xf0\x9f\x98\"", "\"\xef\xbf\xbd\\\"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(textOf(c.in), c.out);
        EXPECT_EQ(treeTextOf(c.in), c.out);
    }
}

// Random byte strings drawn mostly from the bytes that matter to the
// escaper and to UTF-8 decoding, compared with the tree encoder.
TEST(AgentJsonText, RandomBytesMatchTheTreeEncoder) {
    const unsigned char interesting[] = {0x00, 0x01, 0x08, 0x09, 0x0a, 0x0c, 0x0d, 0x1f, 0x20, '"',  '\\', '/',
                                         'a',  0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc1, 0xc2, 0xdf,
                                         0xe0, 0xe1, 0xec, 0xed, 0xee, 0xef, 0xf0, 0xf1, 0xf3, 0xf4, 0xf5, 0xff};
    // The fixed seed gives the same strings on each run, so a failure can be repeated.
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> length(0, 12);
    // The upper bound is inclusive, so one index past the array can be drawn. With 36 listed
    // bytes, the index 36 stands for any byte at all.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(interesting)));
    std::uniform_int_distribution<int> anyByte(0, 255);
    for (int n = 0; n < 50000; ++n) {
        std::string s;
        for (int k = length(random); k > 0; --k) {
            int i = pick(random);
            s += static_cast<char>(i == static_cast<int>(std::size(interesting)) ? anyByte(random) : interesting[i]);
        }
        // ASSERT rather than EXPECT, so the first difference ends the test instead of filling the
        // output with thousands.
        ASSERT_EQ(textOf(s), treeTextOf(s)) << testing::PrintToString(s);
    }
}

TEST(AgentJsonText, NumbersAreWrittenLikeTheTreeEncoder) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through floating point
    // would show.
    const std::int64_t integers[] = {0, -1, 1, 9007199254740993, std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max()};
    for (auto v : integers) {
        std::string out;
        wirejson::appendInteger(out, v);
        EXPECT_EQ(out, wirejson::dump(Json(v)));
    }
    for (std::uint64_t v : {std::uint64_t{0}, std::numeric_limits<std::uint64_t>::max()}) {
        std::string out;
        wirejson::appendUnsigned(out, v);
        EXPECT_EQ(out, wirejson::dump(Json(v)));
    }

    std::vector<double> doubles = {0.0, -0.0, 1.0, -2.5, 0.1, 1e15, 1e16, 1e-5, 1e21, 123456.789, 1e300, 5e-324,
                                   std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                                   0.30000000000000004};
    std::mt19937_64 random(7);
    while (doubles.size() < 20000) {
        // Random bits rather than a random range, so that very large, very small and subnormal
        // numbers all come up. Patterns that are NaN or infinite are dropped, as they have no JSON
        // form.
        double d = std::bit_cast<double>(random());
        if (std::isfinite(d)) doubles.push_back(d);
    }
    for (double d : doubles) {
        std::string out;
        wirejson::appendDouble(out, d);
        ASSERT_EQ(out, wirejson::dump(Json(d))) << d;
    }
    for (double d : {NAN, INFINITY, -INFINITY}) {
        std::string out;
        EXPECT_THROW(wirejson::appendDouble(out, d), AgentEncodingError);
        EXPECT_THROW(wirejson::dump(Json(d)), AgentEncodingError);
    }
}

} // namespace
} // namespace pelorin
