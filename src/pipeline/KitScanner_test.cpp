// The byte rules of Kit statements and the white-space helpers around them.
#include "pipeline/KitScanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelorin {
namespace {

// The range spans the whole text, so a case without "-->" exercises a statement left open to the
// end of the file.
KitScanner::Statement parse(const std::string& text) {
    return KitScanner::parseStatement(text, {0, text.size()});
}

TEST(KitScanner, ReadsKeywordAndPredicate) {
    struct Case {
        std::string text;
        std::optional<std::string> keyword;
        std::optional<std::string> predicate;
    };
    // In "$a = b = c" the space ends the keyword and the first "=" is skipped as a separator,
    // while the second stands inside the predicate and stays. "--" followed by a space does not
    // close a comment, and neither does "->", so both are kept as text. The "$ÉTÉ" keyword takes
    // the ICU path of the lower-casing, as its bytes are not all ASCII.
    const std::vector<Case> cases = {
        {"<!--$myVar-->", "$myvar", std::nullopt},
        {"<!-- $MyVar Home Page -->", "$myvar", "Home Page"},
        {"<!-- $a:=\n b -->", "$a", "b"},
        {"<!-- $a = b = c -->", "$a", "b = c"},
        {"<!-- $a  = \t-->", "$a", std::nullopt},
        {"<!-- $a b-c -- d ->e-->", "$a", "b-c -- d ->e"},
        {"<!-- $a-b_c?<x> v -->", "$a-b_c?<x>", "v"},
        {"<!-- $a@b$c -->", "$a@b$c", std::nullopt},
        {"<!-- $a\r\n-->", "$a\r\n", std::nullopt},
        {"<!-- @Include 'a, b' ; -->", "@include", "'a, b' ;"},
        {"<!-- $ÉTÉ été -->", "$été", "été"},
        {"<!-- $footer", "$footer", std::nullopt},
        {"<!-- $f -", "$f", "-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const KitScanner::Statement s = parse(c.text);
        EXPECT_EQ(s.keyword, c.keyword);
        EXPECT_EQ(s.predicate, c.predicate);
    }
}

TEST(KitScanner, TellsStatementsFromOtherComments) {
    struct Case {
        std::string text;
        bool statement;
    };
    // The letter has to follow the sigil directly and be ASCII, which is why a digit, "_", "-" and
    // "é" are refused. "<!-- $" ends before there is a letter to read.
    const std::vector<Case> cases = {
        {"<!--$a-->", true},     {"<!--\n\t @b -->", true}, {"<!-- $1 -->", false}, {"<!-- $_a -->", false},
        {"<!-- $-a -->", false}, {"<!-- note -->", false},  {"<!-- $", false},       {"<!-- $é -->", false},
        {"<!-- $a", true},
    };
    for (const Case& c : cases) EXPECT_EQ(KitScanner::isKitStatement(c.text, 0), c.statement) << c.text;
}

TEST(KitScanner, FindsCommentsOnlyWhereTheyFit) {
    EXPECT_EQ(KitScanner::indexOfCommentStart("<!-", 0), std::nullopt);
    EXPECT_EQ(KitScanner::indexOfCommentStart("a<!--", -3), 1u);
    EXPECT_EQ(KitScanner::indexOfCommentStart("a<!--", 2), std::nullopt);
    // In "<!-->" the hyphens belong to the opening; searching from 4 leaves one byte, too few for
    // "-->".
    EXPECT_EQ(KitScanner::indexOfCommentEnd("<!-->", 4), std::nullopt);
    EXPECT_EQ(KitScanner::indexOfCommentEnd("<!---->", 4), 4u);
}

TEST(KitScanner, CountsEachKindOfLineBreakOnce) {
    const std::string text = "a\nb\r\nc\rd\r";
    // The four are the LF after a, the CR LF after b counted through its LF, the CR after c and
    // the CR that ends the text.
    EXPECT_EQ(KitScanner::newlineCount(text, {0, text.size()}), 4u);
    // A CR at the end of the range counts even when an LF follows outside it.
    EXPECT_EQ(KitScanner::newlineCount(text, {0, 4}), 2u);
}

TEST(KitScanner, RemovesTheLineOfADeclaration) {
    struct Case {
        std::string output;
        std::string after;
    };
    // "a\r " loses a lone CR and gets the suffix in return, whereas "\n  " has nothing before its
    // break, so the output ends up empty and without a suffix.
    const std::vector<Case> cases = {
        {"", ""},          {"   ", "   \n"},     {"a  ", "a  \n"}, {"a\n  ", "a\n"},
        {"a\r\n\t", "a\n"}, {"\n  ", ""},         {"\r\n", ""},     {"a\r ", "a\n"},
        {"\r", ""},
    };
    for (const Case& c : cases) {
        std::string output = c.output;
        KitScanner::removeBlankLine(output, "\n");
        EXPECT_EQ(output, c.after) << '"' << c.output << '"';
    }
}

TEST(KitScanner, MeasuresIndentation) {
    struct Case {
        std::string output;
        std::size_t boundary;
        std::string indent;
    };
    // "ab  " is measured twice: with the boundary at 2 the blanks begin right where the text after
    // the last statement began and both count; with 1 they follow the "b" and the first is
    // dropped.
    const std::vector<Case> cases = {
        {"", 0, ""},         {"x", 0, ""},       {"  ", 0, "  "},      {"a\n\t ", 0, "\t "},
        {"<p>   ", 0, "  "}, {"<p> ", 0, ""},    {"ab  ", 2, "  "},    {"ab  ", 1, " "},
        {"a\r  ", 0, "  "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KitScanner::trailingIndent(c.output, c.boundary), c.indent) << '"' << c.output << '"';
}

TEST(KitScanner, ReindentsAfterEveryLineFeed) {
    std::string out = ">";
    KitScanner::appendReindented("a\nb\r\nc\rd\n", "  ", out);
    EXPECT_EQ(out, ">a\n  b\r\n  c\rd\n  ");
    out.clear();
    KitScanner::appendReindented("a\nb", "", out);
    EXPECT_EQ(out, "a\nb");
}

}  // namespace
}  // namespace pelorin
