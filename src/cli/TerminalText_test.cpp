/*
 * Checks the escaping with a table of inputs and their exact expected output, covering controls,
 * broken UTF-8 and direction marks. Valid characters next to the escaped ranges are included, so a
 * range made too wide fails as surely as one made too narrow.
 */
#include "cli/TerminalText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelorin {
namespace {

TEST(TerminalTextTest, ControlCharactersAndStrayBytesAreWrittenOut) {
    struct Case {
        std::string text, shown;
    };
    // Some literals are split after \x9b because a hex escape would otherwise take the digits of
    // "31m" as its own. The explicit length 9 keeps the text after the embedded nul.
    for (const Case& c : std::vector<Case>{
             {"plain/path.scss\n\tnext", "plain/path.scss\n\tnext"},
             {std::string("nul\0bell\a", 9), "nul\\x00bell\\x07"},
             {"del\x7f", "del\\x7f"},
             {"\xc2\x9b"
              "31m and \xc2\xa0 kept",
              "\\u009b31m and \xc2\xa0 kept"},
             {"lone \x9b"
              "31m",
              "lone \\x9b31m"},
             {"cut \xe2\x82", "cut \\xe2\\x82"},
             {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
             {"\xf0\x9f\x99\x82 \xe2\x82\xac", "\xf0\x9f\x99\x82 \xe2\x82\xac"},
             // Direction controls: a name that would show reversed, and each
             // end of the ranges; their neighbours are kept.
             {"invoice\xe2\x80\xaegpj.js", "invoice\\u202egpj.js"},
             {"\xe2\x80\xaa\xe2\x80\xae\xe2\x81\xa6\xe2\x81\xa9", "\\u202a\\u202e\\u2066\\u2069"},
             {"\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", "\\u200e\\u200f\\u061c"},
             {"\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xe2\x80\x8d\xd8\x9b",
              "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xe2\x80\x8d\xd8\x9b"},
         }) {
        EXPECT_EQ(TerminalText::escaped(c.text), c.shown) << c.text;
    }
}

}  // namespace
}  // namespace pelorin
