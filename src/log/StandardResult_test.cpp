/*
 * Checks how a result gathers severity, messages and syntax findings, and what rows the log shows
 * for it once finalised. Most tests build a result with resultFor, feed it through its setters and
 * read back the row texts, the severity or the children. Finalising comes last in those that use
 * it, since it merges the checker's severity and puts the message row in front of whatever
 * children were added before. The last test puts the npm and framework action entries through
 * similar checks.
 */
#include "log/StandardResult.h"

#include <gtest/gtest.h>

#include "log/FrameworkActionResult.h"
#include "log/LogAnchorText.h"
#include "log/PackageActionResult.h"
#include "log/SyntaxErrorEntry.h"
#include "log/SyntaxFileSummaryEntry.h"

namespace pelorin {
namespace {

using RT = LPCompilerResultType;

std::shared_ptr<StandardResult> resultFor(std::string file = "/home/a/Site/css/main.scss",
                                          std::string project = "/home/a/Site") {
    return StandardResult::create(std::move(file), std::move(project), "Site", 0);
}

TEST(StandardResult, SeverityOnlyRises) {
    auto result = resultFor();
    EXPECT_EQ(result->resultType(), RT::none);
    // Warning and then error each raise the value; success and none come after error and are
    // ignored.
    for (RT t : {RT::warning, RT::error, RT::success, RT::none}) result->setResultType(t);
    EXPECT_EQ(result->resultType(), RT::error);
    // By name too.
    auto other = resultFor();
    // Setting by key must keep the same rule: 2 gives warning, and the lower 1 that follows does
    // not replace it.
    other->setValueForKey("resultType", Value(2));
    other->setValueForKey("resultType", Value(1));
    EXPECT_EQ(other->resultType(), RT::warning);
}

TEST(StandardResult, AbbreviatedPath) {
    struct Case {
        const char* file;
        const char* project;
        const char* row;
    };
    // In the second case the project's trailing slash is dropped first, leaving 12 characters to
    // cut, so the row keeps its leading slash: "/main.scss". "/home/a/Sitemap/x.scss" starts with
    // the same 12 characters, but the next one is "m" and not a slash, so nothing is cut.
    const Case cases[] = {
        {"/home/a/Site/css/main.scss", "/home/a/Site", "/css/main.scss"},
        {"/home/a/Site/main.scss", "/home/a/Site/", "/main.scss"},
        {"/home/a/Site/css/main.scss", "/home/a/site", "/home/a/Site/css/main.scss"},  // paths are case-sensitive
        {"/home/a/Site/css/main.scss", "/home/a/Other", "/home/a/Site/css/main.scss"},
        {"/home/a/Sitemap/x.scss", "/home/a/Site", "/home/a/Sitemap/x.scss"},  // not a folder boundary
    };
    for (const auto& c : cases) {
        auto result = resultFor(c.file, c.project);
        EXPECT_EQ(result->anchorRowPrimaryText(), c.row) << c.file << " in " << c.project;
        // The tooltip holds the full path whether or not the row was shortened.
        EXPECT_EQ(result->anchorRowPrimaryTextTooltip(), c.file);
    }
}

TEST(StandardResult, CoalescedMessages) {
    struct Case {
        std::vector<std::string> messages;
        std::optional<std::string> syntaxMessage;
        std::string expected;
    };
    // The fixed text stands in only when there are no messages at all. Two blank messages already
    // make the joined text non-empty before it is trimmed, so the third case ends as an empty
    // string. The checker's message comes last, whatever the order of the setters.
    const Case cases[] = {
        {{"First", "Second"}, "Two issues", "First\n\nSecond\n\nTwo issues"},
        {{}, std::nullopt, StandardResult::kNoResultMessage},
        {{"  ", "\n"}, std::nullopt, ""},
        {{"\n\nPadded\n"}, std::nullopt, "Padded"},
        {{}, "Only the checker", "Only the checker"},
    };
    for (const auto& c : cases) {
        auto result = resultFor();
        result->addResultMessages(c.messages);
        result->setSyntaxCheckerMessage(c.syntaxMessage);
        EXPECT_EQ(result->coalescedResultMessagesForUI(), c.expected);
    }
}

// The default path equals the one in resultFor, so that a summary counts as the processed file's
// own unless a test names another file.
std::shared_ptr<SyntaxFileSummaryEntry> summaryWith(int issues, bool present,
                                                    std::string file = "/home/a/Site/css/main.scss") {
    auto summary = SyntaxFileSummaryEntry::create(std::move(file));
    summary->setShouldPresentErrors(present);
    for (int i = 0; i < issues; ++i) summary->addChild(SyntaxErrorEntry::create());
    return summary;
}

TEST(StandardResult, FinalizeTakesOverTheRowsOfALonePresentedSummary) {
    auto result = resultFor();
    result->addResultMessage("Compiled.");
    auto summary = summaryWith(2, true);
    // A copy of the rows taken before finalising, to show that the very same entries move over
    // rather than new ones.
    auto issues = summary->children();
    result->addChild(summary);
    result->finalizeForDisplayInUI();
    // The message row and the two issues; the summary itself is no longer among the children.
    ASSERT_EQ(result->childrenCount(), 3u);
    EXPECT_EQ(result->associatedAnchorText(), "Compiled.");
    EXPECT_EQ(result->children()[1], issues[0]);
    EXPECT_EQ(result->children()[2], issues[1]);
    EXPECT_EQ(issues[0]->parent(), result);
}

// Also a lone summary of another file than the one processed (the partial
// a compile failed in): its row names that file.
TEST(StandardResult, FinalizeKeepsSummariesOtherwise) {
    struct Case {
        std::vector<bool> summaries;  // shouldPresentErrors of each
        std::string file = "/home/a/Site/css/main.scss";
    };
    // Each case breaks one condition for taking over the rows: the issues are not presented, there
    // are two summaries instead of one, or the summary belongs to another file.
    for (const auto& c : {Case{{false}}, Case{{true, true}}, Case{{true}, "/home/a/Site/css/_partial.scss"}}) {
        auto result = resultFor();
        for (bool present : c.summaries) result->addChild(summaryWith(1, present, c.file));
        result->finalizeForDisplayInUI();
        // The extra child is the message row, which goes in front even though no message was
        // added.
        ASSERT_EQ(result->childrenCount(), c.summaries.size() + 1);
        EXPECT_TRUE(std::dynamic_pointer_cast<LogAnchorText>(result->children()[0]));
        for (std::size_t i = 1; i < result->childrenCount(); ++i)
            EXPECT_TRUE(std::dynamic_pointer_cast<SyntaxFileSummaryEntry>(result->children()[i]));
    }
}

TEST(StandardResult, FinalizeMergesTheCheckerSeverityUpwardsOnly) {
    struct Case {
        RT result, checker, expected;
    };
    // The checker's severity counts only when it is greater: error lifts success, while none
    // leaves warning and success leaves error as they were.
    const Case cases[] = {
        {RT::success, RT::error, RT::error},
        {RT::warning, RT::none, RT::warning},
        {RT::error, RT::success, RT::error},
    };
    for (const auto& c : cases) {
        auto result = resultFor();
        result->setResultType(c.result);
        // This alone does not touch resultType; the two meet in finalizeForDisplayInUI.
        result->setSyntaxCheckerResultType(c.checker);
        result->finalizeForDisplayInUI();
        EXPECT_EQ(result->resultType(), c.expected);
    }
}

TEST(ActionResultEntry, MessageRowAndTitles) {
    auto package = PackageActionResult::create("/home/a/Site", "Site");
    package->addChild(LogAnchorText::create("existing"));
    package->finalizeForDisplayInUI();
    // The new message row stands before the child added earlier, which stays as the second.
    EXPECT_EQ(package->associatedAnchorText(), "There is no result message to show.");
    EXPECT_EQ(package->childrenCount(), 2u);
    EXPECT_EQ(package->anchorRowPrimaryText(), "npm Action");
    EXPECT_EQ(package->anchorRowSecondaryText(), "Site");

    auto blank = PackageActionResult::create("/p", "P");
    // Empty messages still count as messages, so the result is empty text and not the fixed
    // sentence expected above.
    blank->addResultMessages({"", ""});
    EXPECT_EQ(blank->coalescedResultMessagesForUI(), "");

    auto framework = FrameworkActionResult::create("Bourbon", "/p", "P");
    framework->addResultMessages({"\nBourbon files installed successfully.", "Second\n"});
    // As with a file's result, the later and lower warning does not replace the error.
    framework->setResultType(RT::error);
    framework->setResultType(RT::warning);
    EXPECT_EQ(framework->resultType(), RT::error);
    EXPECT_EQ(framework->anchorRowPrimaryText(), "Bourbon Action");
    // Only the outer line breaks are trimmed; the blank line between the two messages stays.
    EXPECT_EQ(framework->coalescedResultMessagesForUI(), "Bourbon files installed successfully.\n\nSecond");
}

}  // namespace
}  // namespace pelorin
