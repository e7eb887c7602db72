/*
 * Compares quoted names with their exact expected text, from an empty name to straight and curly
 * quotes inside one.
 */
#include "shared/QuotedName.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(QuotedNameTest, QuotesInsideANameBecomeSingleQuotes) {
    struct Case {
        const char* name;
        const char* quoted;
    };
    // The apostrophe in the last name stays as it is, because only double quotes are converted.
    const Case cases[] = {
        {"First", "\u201cFirst\u201d"},
        {"", "\u201c\u201d"},
        {"New \"Run Script\" Step", "\u201cNew \u2018Run Script\u2019 Step\u201d"},
        {"\"Deploy\"", "\u201c\u2018Deploy\u2019\u201d"},
        {"New \u201cProcess Certain Files\u201d Step",
         "\u201cNew \u2018Process Certain Files\u2019 Step\u201d"},
        {"Don't stop", "\u201cDon't stop\u201d"},
    };
    for (const Case& c : cases) EXPECT_EQ(QuotedName::quoted(c.name), c.quoted) << c.name;
}

}  // namespace
}  // namespace pelorin
