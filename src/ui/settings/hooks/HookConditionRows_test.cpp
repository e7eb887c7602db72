/*
 * Checks the conversion between conditions and rows by parsing condition texts, turning them into
 * rows and printing what the rows give back. Shapes that do not fit must give no rows at all. A
 * second test fixes the shape of the default condition.
 */
#include "ui/settings/hooks/HookConditionRows.h"

#include <gtest/gtest.h>

#include "platform/PredicateFormat.h"

namespace pelorin {
namespace {

// A text that does not parse fails the test with the parser's error, and the empty predicate
// returned then avoids reading a missing one.
Predicate parsed(const char* text) {
    PredicateParseResult r = parsePredicateFormat(text);
    EXPECT_TRUE(r.ok()) << text << ": " << r.error;
    return r.predicate.value_or(Predicate());
}

// Conditions the editor can show as rows read back as the same condition;
// the others are refused, so that the editor never changes them unseen.
TEST(HookConditionRowsTest, ShowsConditionsOfRowsAndRefusesOtherShapes) {
    struct Case {
        const char* format;
        bool rows;
        const char* printedBack;  // "" when the same as the format
    } cases[] = {
        {"inputFullPath CONTAINS[c] \"\"", true, ""},
        {"(inputFilename ENDSWITH \".scss\") OR (inputAbbreviatedPath BEGINSWITH[c] \"/css\")", true, ""},
        {"(outputFullPath == \"a\") AND (outputAbbreviatedPath != \"b\")", true, ""},
        {"NOT ((inputFilename LIKE \"*.min.js\") OR (inputFilename MATCHES \"^_.*\"))", true, ""},
        {"NOT inputFilename CONTAINS \"x\"", true, "NOT (inputFilename CONTAINS \"x\")"},
        {"(inputFilename CONTAINS \"a\") OR ((inputFilename CONTAINS \"b\") AND (inputFilename CONTAINS "
         "\"c\"))",
         false, ""},
        {"inputfullpath CONTAINS \"a\"", false, ""},
        {"fileType == 3", false, ""},
        {"inputFilename == 3", false, ""},
        {"inputFilename CONTAINS[cd] \"a\"", false, ""},
        {"inputFilename < \"a\"", false, ""},
        {"TRUEPREDICATE", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const Predicate p = parsed(c.format);
        std::optional<HookConditionRows> rows = HookConditionRows::fromPredicate(p);
        ASSERT_EQ(rows.has_value(), c.rows);
        // A refused condition has no rows to convert back.
        if (!rows) continue;
        // The expected text is normally the parsed condition printed again, so differences in
        // spacing or brackets in the table do not matter. Only the lone NOT case names its own
        // text, because its comparison comes back inside an or of one.
        EXPECT_EQ(predicateFormat(rows->toPredicate()), *c.printedBack ? c.printedBack : predicateFormat(p));
    }
}

// The match and the row count matter as well as the text, since an or of one prints like a bare
// comparison.
TEST(HookConditionRowsTest, TheDefaultConditionIsOneCaseInsensitiveRowOfTheFullPath) {
    const Predicate p = HookConditionRows::defaultCondition();
    EXPECT_EQ(predicateFormat(p), "inputFullPath CONTAINS[c] \"\"");
    std::optional<HookConditionRows> rows = HookConditionRows::fromPredicate(p);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->match, HookConditionRows::Match::any);
    ASSERT_EQ(rows->rows.size(), 1u);
    EXPECT_TRUE(rows->rows[0].caseInsensitive);
}

}  // namespace
}  // namespace pelorin
