/*
 * Feeds printed compiler output to CompilerMessages and checks the split into error and warnings,
 * the place that is read and the report built from places. The Sass, Less and Stylus fixtures are
 * combined in a table of cases, with and without warnings in front and once without a place. Two
 * further tests cover a source line of two million characters and TypeScript output with a cap on
 * the listed errors. The paths exist only in the texts, so no fixture files are needed.
 */
#include "pipeline/CompilerMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelorin {
namespace {

using Tool = CompilerMessages::Tool;
using Place = CompilerMessages::Place;

// What the tools print, as they printed it for small fixtures.
const std::string kSassWarning =
    "DEPRECATION WARNING [import]: Sass @import rules are deprecated and will be removed in Dart Sass 3.0.0.\n"
    "\n"
    "More info and automated migrator: https://sass-lang.com/d/import\n"
    "\n"
    "  ╷\n"
    "1 │ @import \"partial\";\n"
    "  │         ^^^^^^^^^\n"
    "  ╵\n"
    "    main.scss 1:9  root stylesheet\n";
// The innermost place, _partial.scss 2:10, has to win over main.scss 1:9, which only imports it.
const std::string kSassError =
    "Error: Undefined variable.\n"
    "  ╷\n"
    "2 │   color: $undefined-var;\n"
    "  │          ^^^^^^^^^^^^^^\n"
    "  ╵\n"
    "  _partial.scss 2:10  @import\n"
    "  main.scss 1:9       root stylesheet";
const std::string kLessWarning =
    "DEPRECATED WARNING: Calling a mixin without parentheses is deprecated in /p/less/main.less on line 4, column "
    "8:\n"
    "4 .b { .m; x: ./a; }\n";
const std::string kLessError =
    "NameError: variable @undefinedvar is undefined in /p/less/partial.less on line 2, column 10:\n"
    "1 .a {\n"
    "2   color: @undefinedvar;\n"
    "3 }";
const std::string kStylusError =
    "ParseError: partial.styl:3:1\n"
    "   1| .a\n"
    "   2|   color: foo(\n"
    "   3| \n"
    "------^\n"
    "\n"
    "expected \")\", got \"outdent\"\n";

TEST(CompilerMessages, TheErrorLeadsAndItsPlaceIsRead) {
    struct Case {
        const char* name;
        Tool tool;
        std::string text;
        std::string error;     // how the error's text begins
        std::string warnings;  // how the warnings begin
        std::optional<Place> place;
    };
    // Where a warning comes first, the extra newline makes the blank line that lets the error
    // begin a paragraph. "Error reading nope.scss: …" does not count as a named error, so its
    // whole text is the error and it has no place.
    const std::vector<Case> cases{
        {"sass after a warning", Tool::dartSass, kSassWarning + "\n" + kSassError, "Error: Undefined variable.",
         "DEPRECATION WARNING [import]",
         Place{"/p/css/_partial.scss", 2, 10, "Undefined variable.", "  color: $undefined-var;"}},
        {"sass alone", Tool::dartSass, kSassError, "Error: Undefined variable.", "",
         Place{"/p/css/_partial.scss", 2, 10, "Undefined variable.", "  color: $undefined-var;"}},
        {"sass, an error without a place", Tool::dartSass, "Error reading nope.scss: no such file or directory.",
         "Error reading nope.scss", "", std::nullopt},
        {"less after a warning", Tool::less, kLessWarning + "\n" + kLessError, "NameError: variable @undefinedvar",
         "DEPRECATED WARNING",
         Place{"/p/less/partial.less", 2, 10, "variable @undefinedvar is undefined", "  color: @undefinedvar;"}},
        {"stylus", Tool::stylus, kStylusError, "ParseError: partial.styl:3:1", "",
         Place{"/p/styl/partial.styl", 3, 1, "expected \")\", got \"outdent\"", ""}},
        {"stylus, an absolute name", Tool::stylus,
         "Error: /q/m2.styl:1:9\n   1| @import \"missing\"\n--------------^\n   2| \n\nfailed to locate @import file "
         "missing.styl\n",
         "Error: /q/m2.styl:1:9", "",
         Place{"/q/m2.styl", 1, 9, "failed to locate @import file missing.styl", "@import \"missing\""}},
    };
    const std::string folder = std::string("/p/") + "css";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder matters for the relative names of Sass and Stylus; the Less fixtures and the
        // second Stylus case name absolute paths.
        const CompilerMessages::Failure failure =
            CompilerMessages::readFailure(c.tool, c.text, c.tool == Tool::stylus ? "/p/styl" : folder);
        EXPECT_EQ(failure.error.rfind(c.error, 0), 0u) << failure.error;
        EXPECT_EQ(failure.warnings.rfind(c.warnings, 0), 0u) << failure.warnings;
        // An empty prefix matches any text, so a case without warnings needs this exact check as
        // well.
        if (c.warnings.empty()) {
            EXPECT_EQ(failure.warnings, "");
        }
        EXPECT_EQ(failure.error.find("WARNING"), std::string::npos) << failure.error;
        // Compares path, line, column, reason and evidence together, or expects both sides to have
        // no place.
        EXPECT_EQ(failure.place, c.place);
    }
}

// A minified file's line is the whole file: the offending line is cut
// around the column, in the error's text (Less shows it whole) and in
// the place's evidence.
TEST(CompilerMessages, AMinifiedLineIsCutAroundTheError) {
    std::string line;
    while (line.size() < 2'000'000) line += ".a{color:red}";
    // The '@' is the tenth character of ".b{color:@nope}", so the column, counted from 1, is the
    // length before it plus 10: 2,000,011 + 10 = 2,000,021.
    const std::size_t column = line.size() + 10;
    line += ".b{color:@nope}";
    const std::string text = "NameError: variable @nope is undefined in /p/big.less on line 1, column " +
                             std::to_string(column) + ":\n1 " + line + "\n";
    const CompilerMessages::Failure failure = CompilerMessages::readFailure(Tool::less, text, "/p");
    ASSERT_TRUE(failure.place.has_value());
    EXPECT_EQ(failure.place->column, static_cast<std::int64_t>(column));
    EXPECT_LT(failure.error.size(), 1000u);
    // The line number must survive the cut, with the mark for the dropped text right after it.
    EXPECT_NE(failure.error.find("\n1 …"), std::string::npos) << failure.error;
    EXPECT_NE(failure.error.find("@nope}"), std::string::npos) << failure.error;
    // The limit is in bytes and looser than the 160 characters of kEvidenceWidth, as a cut mark
    // such as "…" takes several bytes in UTF-8.
    EXPECT_LT(failure.place->evidence.size(), 400u);
    EXPECT_NE(failure.place->evidence.find("@nope"), std::string::npos) << failure.place->evidence;
}

TEST(CompilerMessages, TypeScriptErrorsWithTheirExplanationsAndACap) {
    const std::string output =
        "a.ts(1,5): error TS2322: Type 'string' is not assignable to type 'number'.\n"
        "lib/b.ts(4,3): error TS2345: Argument of type '{ q: { r: string; }; }' is not assignable.\n"
        "  The types of 'q.r' are incompatible between these types.\n"
        "    Type 'string' is not assignable to type 'number'.\n"
        "error TS5023: Unknown compiler option '--nope'.\n"
        "a.ts(2,34): error TS2322: Type 'string' is not assignable to type 'number'.\n";
    std::size_t total = 0;
    // With a limit of 2 the third placed error, a.ts(2,34), is counted but not listed. The TS5023
    // line names no file and is left out of the total, which makes it 3.
    const std::vector<Place> places = CompilerMessages::typeScriptErrors(output, "/r", 2, &total);
    EXPECT_EQ(total, 3u);
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0], (Place{"/r/a.ts", 1, 5, "Type 'string' is not assignable to type 'number'.", ""}));
    EXPECT_EQ(places[1].path, "/r/lib/b.ts");
    // Both indented lines join the reason, each on its own line and without its indentation.
    EXPECT_EQ(places[1].reason,
              "Argument of type '{ q: { r: string; }; }' is not assignable.\nThe types of 'q.r' are incompatible "
              "between these types.\nType 'string' is not assignable to type 'number'.");

    // The report: one file entry per file, in the order met, counting all.
    const SyntaxCheckReport report =
        CompilerMessages::reportFor(CompilerMessages::typeScriptErrors(output, "/r"), total);
    EXPECT_EQ(report.resultType, LPCompilerResultType::error);
    EXPECT_EQ(report.reportedIssueCount, 3);
    // Read again with the default limit, all three errors are listed. The two in a.ts share one
    // entry although the one in lib/b.ts stands between them, and a.ts comes first because it was
    // met first.
    ASSERT_EQ(report.files.size(), 2u);
    EXPECT_EQ(report.files[0].path, "/r/a.ts");
    ASSERT_EQ(report.files[0].issues.size(), 2u);
    EXPECT_EQ(report.files[0].issues[1].adjustedLine, 2);
    EXPECT_EQ(report.files[0].issues[1].adjustedColumn, 34);
    EXPECT_EQ(report.files[1].path, "/r/lib/b.ts");
}

}  // namespace
}  // namespace pelorin
