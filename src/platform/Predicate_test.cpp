/*
 * Evaluates predicates over small maps that stand for file items and checks the answer or the
 * error. Most conditions are written as text and go through the parser, so a parsing fault shows
 * up here as well; a lookup then hands the evaluator each key's value. Tables cover the comparison
 * options, numbers, nil and compounds, then the conditions that must fail. The remaining tests
 * cover compounds with few operands, stopping early, and a regular expression that would otherwise
 * run far too long.
 */
#include "platform/Predicate.h"

#include <map>

#include <gtest/gtest.h>

#include "platform/PredicateFormat.h"

namespace pelorin {
namespace {

using Item = std::map<std::string, Value>;

// A file item as hooks see it: the keys it has, nothing else.
Predicate::KeyLookup lookupIn(const Item& item) {
    // The lookup keeps a reference, so the item must outlive it. A missing key gives nullopt,
    // which evaluation reports as an error, while a key that holds a null Value is found and
    // compares as nil.
    return [&item](const std::string& key) -> std::optional<Value> {
        auto it = item.find(key);
        if (it == item.end()) return std::nullopt;
        return it->second;
    };
}

// The name is what follows the last slash: "css/main.SCSS" gives "main.SCSS". Without a slash
// rfind returns npos, and adding 1 wraps to 0, so the whole text is kept. The null outputFullPath
// and the size of 2048 are what the nil and number rows rely on.
Item fileItem(const std::string& root, const std::string& relative) {
    std::string name = relative.substr(relative.rfind('/') + 1);
    return {{"inputFullPath", Value(root + "/" + relative)},
            {"inputAbbreviatedPath", Value(relative)},
            {"inputFilename", Value(name)},
            {"outputFullPath", Value()},
            {"fileSize", Value(2048)}};
}

Predicate parsed(const std::string& format) {
    PredicateParseResult r = parsePredicateFormat(format);
    EXPECT_TRUE(r.ok()) << format << ": " << r.error;
    // A text that fails to parse has already been reported above; the false predicate lets the
    // caller go on without touching an empty optional.
    return r.predicate.value_or(Predicate::falsePredicate());
}

TEST(Predicate, EvaluatesOverFileItems) {
    const Item scss = fileItem("/home/ann/Site", "css/main.SCSS");
    const Item vendor = fileItem("/home/ann/Site", "vendor/lib.min.js");
    const Item partial = fileItem("/home/ann/Site", "_header.kit");
    // "Résumé" spelled precomposed and decomposed.
    const Item resume = fileItem("/home/ann/Site", "R\xC3\xA9sum\xC3\xA9/R\xC3\xA9sum\xC3\xA9.kit");
    // Here each accented letter is a plain "e" followed by the combining accent U+0301 (bytes CC
    // 81), whereas the item above uses the single character U+00E9 (bytes C3 A9).
    const Item decomposed = fileItem("/home/ann/Site", "Re\xCC\x81sume\xCC\x81.kit");

    struct Case {
        const char* format;
        const Item* item;
        bool matches;
    };
    // Some rows give false where a similar one is an error in ReportsWhatCannotBeEvaluated. A
    // number equals no string, yet ordering the two fails; a nil left side makes MATCHES false
    // even with the broken pattern "(", which fails against a real name. In the LIKE row with a
    // backslash the star is literal, so "lib.min.js" does not match.
    const Case cases[] = {
        // Case option.
        {"inputFullPath CONTAINS[c] 'site'", &scss, true},
        {"inputFullPath CONTAINS 'site'", &scss, false},
        {"inputFilename ENDSWITH[c] '.scss'", &scss, true},
        {"inputFilename ENDSWITH '.scss'", &scss, false},
        {"inputAbbreviatedPath BEGINSWITH 'css/'", &scss, true},
        {"inputAbbreviatedPath BEGINSWITH 'main'", &scss, false},
        {"inputFilename ==[c] 'MAIN.scss'", &scss, true},
        {"inputFilename == 'MAIN.scss'", &scss, false},
        // Diacritic option, alone and with case.
        {"inputFilename BEGINSWITH[cd] 'resume'", &resume, true},
        {"inputFilename BEGINSWITH[d] 'Resume'", &resume, true},
        {"inputFilename BEGINSWITH[d] 'resume'", &resume, false},
        {"inputFilename BEGINSWITH[c] 'resume'", &resume, false},
        {"inputFilename BEGINSWITH[c] 'R\xC3\x89SUM\xC3\x89'", &resume, true},
        // Precomposed and decomposed spellings are the same text.
        {"inputFilename BEGINSWITH 'R\xC3\xA9sum\xC3\xA9'", &decomposed, true},
        {"inputFilename LIKE 'R\xC3\xA9sum?.kit'", &decomposed, true},
        // MATCHES: ICU syntax, whole text.
        {"inputFilename MATCHES '_.*\\\\.kit'", &partial, true},
        {"inputFilename MATCHES 'header'", &partial, false},
        {"inputFilename MATCHES '_HEADER\\\\.KIT'", &partial, false},
        {"inputFilename MATCHES[c] '_HEADER\\\\.KIT'", &partial, true},
        {"inputFilename MATCHES[cd] 'resume\\\\.kit'", &resume, true},
        {"inputFilename MATCHES 'resume\\\\.kit'", &resume, false},
        // LIKE: * and ? over the whole text, backslash for a literal.
        {"inputFilename LIKE '*.min.js'", &vendor, true},
        {"inputFilename LIKE 'lib.?in.js'", &vendor, true},
        {"inputFilename LIKE 'lib'", &vendor, false},
        {"inputFilename LIKE[c] 'LIB*'", &vendor, true},
        {"inputFilename LIKE 'lib\\\\*'", &vendor, false},
        {"inputFilename LIKE '*'", &vendor, true},
        // An empty text is contained nowhere.
        {"inputFullPath CONTAINS ''", &vendor, false},
        {"inputFullPath BEGINSWITH ''", &vendor, false},
        // Numbers: integers and reals compare by value.
        {"fileSize > 1000", &scss, true},
        {"fileSize <= 2048", &scss, true},
        {"fileSize < 2048.0", &scss, false},
        {"fileSize == 2048.0", &scss, true},
        {"fileSize != 2048", &scss, false},
        {"fileSize == '2048'", &scss, false},
        // nil.
        {"outputFullPath == nil", &scss, true},
        {"outputFullPath != nil", &scss, false},
        {"outputFullPath CONTAINS 'x'", &scss, false},
        {"outputFullPath MATCHES '('", &scss, false},
        {"outputFullPath <= nil", &scss, true},
        {"outputFullPath < 'a'", &scss, false},
        // Strings order by character.
        {"inputFilename < 'b'", &partial, true},
        {"inputFilename >= 'main'", &scss, true},
        // Compounds, with the constant on either side.
        {"(inputFullPath ENDSWITH[c] '.scss' OR inputFullPath ENDSWITH[c] '.css') AND NOT "
         "inputFullPath CONTAINS[c] 'vendor'",
         &scss, true},
        {"(inputFullPath ENDSWITH[c] '.js' OR inputFullPath ENDSWITH[c] '.css') AND NOT "
         "inputFullPath CONTAINS[c] 'vendor'",
         &vendor, false},
        {"'_header.kit' == inputFilename", &partial, true},
        {"TRUEPREDICATE", &scss, true},
        {"FALSEPREDICATE", &scss, false},
        {"NOT FALSEPREDICATE", &scss, true},
    };
    for (const Case& c : cases) {
        Predicate p = parsed(c.format);
        PredicateEvaluation e = p.evaluate(lookupIn(*c.item));
        // A failed evaluation also leaves matches false, so without this check the rows that
        // expect false would pass on an error.
        EXPECT_FALSE(e.failed()) << c.format << ": " << e.error.value_or("");
        EXPECT_EQ(e.matches, c.matches) << c.format << " on " << c.item->at("inputFullPath").toString().value_or("");
    }
}

TEST(Predicate, CompoundsOfNothing) {
    Item item = fileItem("/p", "a.css");
    EXPECT_TRUE(Predicate::andPredicate({}).evaluate(lookupIn(item)).matches);
    EXPECT_FALSE(Predicate::orPredicate({}).evaluate(lookupIn(item)).matches);
    // An OR of one, as new hooks get.
    Predicate one = Predicate::orPredicate(
        {Predicate::comparison("inputFullPath", PredicateOperator::Contains, Value("P"),
                               PredicateCaseInsensitive)});
    // The path is "/p/a.css", so the capital "P" is found only through the case option.
    EXPECT_TRUE(one.evaluate(lookupIn(item)).matches);
}

TEST(Predicate, ReportsWhatCannotBeEvaluated) {
    const Item item = fileItem("/home/ann/Site", "css/main.scss");
    struct Case {
        const char* format;
        const char* error;
    };
    // Each row names a fragment of the message, enough to tell which check refused the condition.
    // The last row shows that NOT does not turn a failure into a match.
    const Case cases[] = {
        {"inputPath CONTAINS 'css'", "not key value coding-compliant for the key inputPath"},
        {"inputFilename MATCHES '(main'", "Can't do regex matching"},
        {"inputFilename MATCHES[c] '['", "U_REGEX"},
        {"fileSize BEGINSWITH '2'", "substring operation with something that isn't a string"},
        {"fileSize CONTAINS '2'", "not a collection"},
        {"fileSize LIKE '2*'", "isn't a string"},
        {"fileSize < 'abc'", "Can't compare"},
        // The failing comparison is reached before the true one.
        {"unknown == 1 OR TRUEPREDICATE", "for the key unknown"},
        {"NOT unknown == 1", "for the key unknown"},
    };
    for (const Case& c : cases) {
        Predicate p = parsed(c.format);
        PredicateEvaluation e = p.evaluate(lookupIn(item));
        // Must end the test on success of the evaluation, as the error is dereferenced below.
        ASSERT_TRUE(e.failed()) << c.format;
        EXPECT_FALSE(e.matches) << c.format;
        EXPECT_NE(e.error->find(c.error), std::string::npos) << c.format << ": " << *e.error;
    }
    // Evaluation stops as soon as the answer is known, as the platform's does.
    EXPECT_FALSE(parsed("FALSEPREDICATE AND unknown == 1").evaluate(lookupIn(item)).failed());
    // The same operands as the failing OR in the table, swapped: with the true one first, the
    // unknown key is never looked up.
    EXPECT_TRUE(parsed("TRUEPREDICATE OR unknown == 1").evaluate(lookupIn(item)).matches);
}

// The "!" keeps "$" from matching after the run of letters, so a backtracking matcher tries each
// way to split 40 letters into ones and twos, more than 165 million. The evaluator has to give up
// with ICU's time-out error instead of finishing the search.
TEST(Predicate, RunawayRegularExpressionIsAnErrorNotAHang) {
    Item item = fileItem("/p", std::string(40, 'a') + "!");
    PredicateEvaluation e = parsed("inputFilename MATCHES '(a|aa)+$'").evaluate(lookupIn(item));
    ASSERT_TRUE(e.failed());
    EXPECT_NE(e.error->find("U_REGEX_TIME_OUT"), std::string::npos) << *e.error;
}

}  // namespace
}  // namespace pelorin
