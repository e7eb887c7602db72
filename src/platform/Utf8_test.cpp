/*
 * Runs a table of byte strings through isValidUtf8, pairing accepted sequences with ones that are
 * truncated, overlong or out of range.
 */
#include "platform/Utf8.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(Utf8Test, TellsWellFormedTextFromOtherBytes) {
    struct Case {
        // A std::string keeps its own length, so the last row can hold a zero byte; it passes the
        // length 3 because a plain literal would end at that zero.
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain/a.scss", true},
        {"caf\xC3\xA9", true},
        {"\xEF\xBF\xBD", true},              // U+FFFD itself
        {"\xF0\x9F\x98\x80", true},          // U+1F600
        {"\xF4\x8F\xBF\xBF", true},          // U+10FFFF
        {"a\xFF.scss", false},
        {"\xC3", false},                     // cut short
        {"\xE2\x82", false},
        {"\xC0\xAF", false},                 // overlong "/"
        {"\xE0\x80\xAF", false},
        {"\xF0\x80\x80\xAF", false},
        {"\xED\xA0\x80", false},             // a surrogate
        {"\xF4\x90\x80\x80", false},         // above U+10FFFF
        {"\xC3\x28", false},                 // a continuation byte missing
        {std::string("a\0b", 3), true},
    };
    for (const Case& c : cases) EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

}  // namespace
}  // namespace pelorin
