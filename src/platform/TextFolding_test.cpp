/*
 * Table-driven checks of search folding and of cutting by visible character, with non-ASCII text
 * spelled as UTF-8 bytes so that composed and decomposed forms stay distinct.
 */
#include "platform/TextFolding.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(TextFolding, ContainsIgnoringCaseAndDiacritics) {
    struct Case {
        const char* haystack;
        const char* needle;
        bool found;
    };
    // The ß literal is split before its e because a hex escape takes in every hex digit that
    // follows.
    const Case cases[] = {
        {"R\xC3\xA9sum\xC3\xA9 printed", "resume", true},         // precomposed é
        {"Re\xCC\x81sume\xCC\x81", "R\xC3\xA9SUM\xC3\xA9", true},  // decomposed haystack, precomposed needle
        {"site.CSS", "css", true},
        {"Stra\xC3\x9F" "e", "STRASSE", true},                    // full case folding
        {"\xC3\x85ngstr\xC3\xB6m", "angstrom", true},
        {"main.scss", "less", false},
        {"abc", "", true},
        {"", "a", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(containsIgnoringCaseAndDiacritics(c.haystack, c.needle), c.found)
            << c.haystack << " / " << c.needle;
    }
}

TEST(TextFolding, PrefixOfCharactersCountsGraphemes) {
    struct Case {
        std::string text;
        std::size_t max;
        std::string expected;
    };
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";  // one flag: two code points
    // Cutting by code points would fail here: two accented letters are four code points, and so
    // are two flags. Where the byte count is within the limit, as in "abc" with 3, the text
    // returns before any segmentation.
    const Case cases[] = {
        {"abcdef", 3, "abc"},
        {"abc", 3, "abc"},
        {"ab", 5, "ab"},
        {"", 2, ""},
        {"e\xCC\x81" "e\xCC\x81" "e\xCC\x81", 2, "e\xCC\x81" "e\xCC\x81"},
        {flag + flag + "x", 2, flag + flag},
        {"\xE2\x82\xAC\xE2\x82\xAC", 1, "\xE2\x82\xAC"},
    };
    for (const auto& c : cases) EXPECT_EQ(prefixOfCharacters(c.text, c.max), c.expected) << c.text;
}

}  // namespace
}  // namespace pelorin
