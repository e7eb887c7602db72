/*
 * Sends predicates through the printer, and mostly through the parser first, to pin down the text
 * form both agree on. Accepted texts are parsed, printed and compared with the expected form, then
 * the printed text is parsed and printed once more, so one pass must reach a stable spelling.
 * Predicates built in code skip the parser, which brings in compounds of one operand or none.
 * Refused texts are matched on the start of the error and on a telling fragment, and the last test
 * walks nesting depths around the parser's limit.
 */
#include "platform/PredicateFormat.h"

#include <gtest/gtest.h>

namespace pelorin {

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of Predicate;
// inside the unnamed namespace below it would not be found and failures would lose their readable
// text.
inline void PrintTo(const Predicate& p, std::ostream* os) { *os << predicateFormat(p); }

namespace {

TEST(PredicateFormat, PrintsParsedTextCanonicallyAndStably) {
    struct Case {
        const char* text;
        // Expected from both printings. Rows leave out the third member when the values must
        // survive too.
        const char* canonical;
        // Numbers print as the platform prints them, so a real with an
        // integral value or a Boolean reads back as an integer.
        bool sameValues = true;
    };
    // Backslashes shrink twice on the way in: four in the source are two in the text, which the
    // parser reads as one, and the printer doubles it again. In the row with 1e3 only that real
    // changes type, as it prints as 1000; 0b101 and 0o17 are integers already, 5 and 15.
    const Case cases[] = {
        {"inputFullPath CONTAINS[c] 'site'", "inputFullPath CONTAINS[c] \"site\""},
        {"inputFilename endswith[cd] \".SCSS\"", "inputFilename ENDSWITH[cd] \".SCSS\""},
        {"inputFilename BeginsWith[dc] 'a'", "inputFilename BEGINSWITH[cd] \"a\""},
        {"inputFilename like 'x*' || inputFilename matches '^_.*\\\\.kit$'",
         "inputFilename LIKE \"x*\" OR inputFilename MATCHES \"^_.*\\\\.kit$\""},
        // AND binds tighter than OR; chains of one operator stay flat.
        {"a == 1 && b = 2 || !c <> 3", "(a == 1 AND b == 2) OR (NOT c != 3)"},
        {"a == 1 AND b == 2 AND c == 3", "a == 1 AND b == 2 AND c == 3"},
        {"(a == 1 AND b == 2) AND c == 3", "(a == 1 AND b == 2) AND c == 3"},
        {"a == 1 OR (b == 2 OR c == 3)", "a == 1 OR (b == 2 OR c == 3)"},
        {"NOT (a == 1 OR b == 2)", "NOT (a == 1 OR b == 2)"},
        {"NOT NOT a == 1", "NOT (NOT a == 1)"},
        {"((a == 1))", "a == 1"},
        {"truepredicate", "TRUEPREDICATE"},
        {"FALSEPREDICATE OR TRUEPREDICATE", "FALSEPREDICATE OR TRUEPREDICATE"},
        // Operator spellings.
        {"x =< 2.5 AND x => -3 AND x < 4 AND x > 0x1F", "x <= 2.5 AND x >= -3 AND x < 4 AND x > 31"},
        {"x < 1e3 AND y > 0b101 AND z != 0o17", "x < 1000 AND y > 5 AND z != 15", false},
        {"x == -0.25", "x == -0.25"},
        {"x == -0.0 OR y == -0e5", "x == 0 OR y == 0", false},
        // Constants.
        {"flag == YES AND other = no", "flag == 1 AND other == 0", false},
        {"v == NULL OR w == nil", "v == nil OR w == nil"},
        {"name == 'say \"hi\" \\\\ bye'", "name == \"say \\\"hi\\\" \\\\ bye\""},
        {"name == \"tab\\there\"", "name == \"tab\there\""},
        {"p CONTAINS \"R\\u00e9sum\\u00e9\"", "p CONTAINS \"R\xC3\xA9sum\xC3\xA9\""},
        {"p CONTAINS 'R\xC3\xA9sum\xC3\xA9'", "p CONTAINS \"R\xC3\xA9sum\xC3\xA9\""},
        {"'main.css' == inputFilename", "\"main.css\" == inputFilename"},
        // Key paths; "#" lets a reserved word be a key.
        {"folder.name BEGINSWITH 'a'", "folder.name BEGINSWITH \"a\""},
        {"#not == 1 AND file.#size > 2", "#not == 1 AND file.#size > 2"},
    };
    for (const Case& c : cases) {
        PredicateParseResult first = parsePredicateFormat(c.text);
        // Has to end the test, since the next line dereferences the predicate.
        ASSERT_TRUE(first.ok()) << c.text << ": " << first.error;
        std::string printed = predicateFormat(*first.predicate);
        EXPECT_EQ(printed, c.canonical) << c.text;
        PredicateParseResult again = parsePredicateFormat(printed);
        ASSERT_TRUE(again.ok()) << printed << ": " << again.error;
        // Holds even for rows that lose their type: YES prints as 1, which reads back as an
        // integer and prints as 1 again.
        EXPECT_EQ(predicateFormat(*again.predicate), printed);
        if (c.sameValues) {
            EXPECT_EQ(*again.predicate, *first.predicate) << printed;
        }
    }
}

TEST(PredicateFormat, PrintsBuiltPredicates) {
    auto endsWith = [](const char* ext) {
        return Predicate::comparison("inputFullPath", PredicateOperator::EndsWith, Value(ext),
                                     PredicateCaseInsensitive);
    };
    // An OR and a NOT inside an AND: both are compounds, so each must come out in its own
    // parentheses, while the comparison under the NOT gets none.
    Predicate lists = Predicate::andPredicate(
        {Predicate::orPredicate({endsWith(".scss"), endsWith(".css")}),
         Predicate::notPredicate(Predicate::comparison(
             "inputFullPath", PredicateOperator::Contains, Value("vendor"), PredicateCaseInsensitive))});
    EXPECT_EQ(predicateFormat(lists),
              "(inputFullPath ENDSWITH[c] \".scss\" OR inputFullPath ENDSWITH[c] \".css\") AND "
              "(NOT inputFullPath CONTAINS[c] \"vendor\")");
    // A compound of one prints as its operand; of none as its neutral value.
    EXPECT_EQ(predicateFormat(Predicate::orPredicate({endsWith(".js")})),
              "inputFullPath ENDSWITH[c] \".js\"");
    EXPECT_EQ(predicateFormat(Predicate::andPredicate({})), "TRUEPREDICATE");
    EXPECT_EQ(predicateFormat(Predicate::orPredicate({})), "FALSEPREDICATE");
    // A key that is also a reserved word gets its "#" from the printer; the caller passes the bare
    // name.
    EXPECT_EQ(predicateFormat(Predicate::comparison("size", PredicateOperator::GreaterThan,
                                                    Value(1.5))),
              "#size > 1.5");
}

TEST(PredicateFormat, ReportsTextItCannotRead) {
    struct Case {
        // Owned text rather than a pointer, because the two deep nesting rows are computed at run
        // time.
        std::string text;
        const char* detail;
    };
    const Case cases[] = {
        {"inputFullPath CONTAINS 'abc", "unterminated string"},
        {"inputFullPath CONTAINS", "a key or a constant was expected"},
        {"", "a key or a constant was expected"},
        {"inputFullPath", "a comparison operator was expected"},
        {"(a == 1", "a closing parenthesis was expected"},
        {"a == 1 b", "unexpected text after the predicate"},
        {"a == 1 AND", "a key or a constant was expected"},
        {"a IN {1, 2}", "the operator IN is not supported"},
        {"a BETWEEN {1, 2}", "not supported"},
        {"ANY tags == 'x'", "ANY, ALL, NONE and SOME are not supported"},
        {"inputFullPath CONTAINS[c] %@", "format arguments"},
        {"a == $x", "variables are not supported"},
        {"a ==[x] 1", "unknown comparison option 'x'"},
        {"a ==[c 1", "\"]\" was expected"},
        {"SELF == 1", "SELF is not supported"},
        {"and == 1", "reserved word"},
        {"a.contains == 1", "reserved word"},
        {"a == 12abc", "bad number"},
        {"a == 0x", "bad number"},
        {"a & b", "unexpected character '&'"},
        {std::string(100, '(') + "a == 1" + std::string(100, ')'), "nested too deeply"},
        {[] {
             // Nesting without a single parenthesis: a long run of NOT must hit the depth limit
             // too.
             std::string s;
             for (int i = 0; i < 100; ++i) s += "NOT ";
             return s + "a == 1";
         }(),
         "nested too deeply"},
    };
    for (const Case& c : cases) {
        PredicateParseResult r = parsePredicateFormat(c.text);
        EXPECT_FALSE(r.ok()) << c.text;
        // Searching backwards from position 0 can match only at the very start, so the result is 0
        // for a message that begins with the whole refused text in quotes, and npos otherwise.
        EXPECT_EQ(r.error.rfind("Unable to parse the format string \"" + c.text + "\"", 0), 0u)
            << r.error;
        EXPECT_NE(r.error.find(c.detail), std::string::npos) << c.text << ": " << r.error;
    }
}

TEST(PredicateFormat, AcceptsNestingUpToTheLimit) {
    std::string text = std::string(60, '(') + "a == 1" + std::string(60, ')');
    EXPECT_TRUE(parsePredicateFormat(text).ok());
    // A chain of NOTs prints with a parenthesis after each NOT but the last,
    // and within a compound in parentheses: text near the limit that reads
    // prints as text that reads back.
    for (int count = 56; count <= 66; ++count) {
        std::string nots;
        for (int i = 0; i < count; ++i) nots += "NOT ";
        // The chain stands alone, as the left operand of an AND and as the right operand of an OR.
        // Three NOTs alone print with two pairs of parentheses, but with three inside a compound,
        // so the printed text nests differently from the text first read.
        for (const std::string& text : {nots + "a == 1", nots + "a == 1 AND b == 2", "c == 3 OR " + nots + "a == 1"}) {
            PredicateParseResult first = parsePredicateFormat(text);
            if (count <= 60) {
                // Up to 60 levels must be read. From 61 to 66 either outcome passes, but whatever
                // is read must also survive printing.
                EXPECT_TRUE(first.ok()) << first.error;
            }
            if (!first.ok()) continue;
            PredicateParseResult again = parsePredicateFormat(predicateFormat(*first.predicate));
            ASSERT_TRUE(again.ok()) << again.error;
            EXPECT_EQ(*again.predicate, *first.predicate) << text;
        }
    }
}

}  // namespace
}  // namespace pelorin
