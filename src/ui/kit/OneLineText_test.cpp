/*
 * Runs a table of inputs through oneLineText and compares each result with the line expected for
 * it.
 */
#include "ui/kit/OneLineText.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(OneLineText, EachLineBreakReadsAsOneBlank) {
    // Two line feeds give two blanks, while a return with its line feed gives one.
    const std::pair<QString, QString> cases[] = {
        {"site", "site"},
        {"two\nlines", "two lines"},
        {"dos\r\nline", "dos line"},
        {"old\rmac", "old mac"},
        {"a\n\nb", "a  b"},
        {QString::fromUtf8("para\u2029graph\u2028line\u0085next"), "para graph line next"},
        {"tab\tstays", "tab\tstays"},
        {"", ""},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(oneLineText(text), shown) << text.toStdString();
}

}  // namespace
}  // namespace pelorin
