/*
 * Checks message filling over a table of texts and values, and the row helpers on a two-case
 * enumeration, partly while compiling.
 */
#include "platform/ErrorTable.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(ErrorTable, FilledMessage) {
    struct Case {
        const char* text;
        std::initializer_list<std::string_view> values;
        const char* filled;
    };
    // The last row needs a two-digit index read as one number: {10} takes the eleventh value, not
    // the second followed by a 0. In the row ending in "{0", the unclosed brace ends the scan and
    // the rest is copied as it is.
    const Case cases[] = {
        {"No place.", {"a"}, "No place."},
        {"{0} is not a folder.", {"/p"}, "/p is not a folder."},
        {"From {0} to {1}, {0} again", {"a", "b"}, "From a to b, a again"},
        {"{1}{0}", {"x", "y"}, "yx"},
        // A value's own braces are not places.
        {"Path {0}: {1}", {"{1}", "r"}, "Path {1}: r"},
        // Places without a value, and braces that are not places, stay.
        {"{2} {} {x} {0", {"a", "b"}, "{2} {} {x} {0"},
        {"{{0}}", {"a"}, "{a}"},
        {"", {"a"}, ""},
        {"{10}", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "ten"}, "ten"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(filledMessage(c.text, c.values), c.filled);
    }
}

enum class Sample { first, second };
struct SampleRow {
    Sample which;
    const char* code;
};

TEST(ErrorTable, RowsInCaseOrder) {
    constexpr SampleRow ordered[] = {{Sample::first, "first"}, {Sample::second, "second"}};
    // Row 0 holds Sample::second, whose value is 1, so the order check already fails there.
    constexpr SampleRow swapped[] = {{Sample::second, "second"}, {Sample::first, "first"}};
    static_assert(rowsInCaseOrder(ordered));
    static_assert(!rowsInCaseOrder(swapped));
    EXPECT_STREQ(rowOf(ordered, Sample::second).code, "second");
}

}  // namespace
}  // namespace pelorin
