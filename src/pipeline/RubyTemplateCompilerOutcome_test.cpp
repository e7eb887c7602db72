/*
 * Feeds hand-made results to the judging code and paths to the folder rule; no compiler is
 * started.
 */
#include "pipeline/RubyTemplateCompilerOutcome.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

using R = LPCompilerResultType;

TEST(RubyTemplateCompilerOutcomeTest, ExitStatusAndStandardErrorDecide) {
    struct Case {
        int status;
        std::string out, err;
        R type;
        std::string message;
    };
    // The second row has standard output and blank error text: neither may change the plain
    // success message. In the other rows the line break at the end of the error text is gone,
    // while the empty line after the heading stays.
    for (const Case& c : std::vector<Case>{
             {0, "", "", R::success, "Compiled successfully."},
             {0, "<p>ignored</p>", "  \n", R::success, "Compiled successfully."},
             {0, "", "DEPRECATION: old\n", R::warning, "Compiled successfully, but with warnings:\n\nDEPRECATION: old"},
             {1, "", "", R::error, "Compiling failed because an unknown error occurred."},
             {1, "", "a.haml:3: bad\n", R::error, "Compiling failed with this error:\n\na.haml:3: bad"},
         }) {
        ToolRunner::Result result;
        result.terminationStatus = c.status;
        result.standardOutput = c.out;
        result.standardError = c.err;
        const EngineOutcome outcome = RubyTemplateCompilerOutcome::make(result);
        EXPECT_EQ(outcome.resultType, c.type) << c.err;
        EXPECT_EQ(outcome.messages, std::vector<std::string>{c.message});
    }
}

TEST(RubyTemplateCompilerOutcomeTest, TheFolderToMakeIsTheOutputsFolderOrTheOutputWithoutExtension) {
    EXPECT_EQ(RubyTemplateCompilerOutcome::outputFolderToCreate("/out/page.html"), "/out");
    EXPECT_EQ(RubyTemplateCompilerOutcome::outputFolderToCreate("/out/page"), "/out/page");
    // The leading dot starts the name and not an extension, so the path itself is the folder, just
    // as for "/out/page".
    EXPECT_EQ(RubyTemplateCompilerOutcome::outputFolderToCreate("/out/.hidden"), "/out/.hidden");
}

}  // namespace
}  // namespace pelorin
