/*
 * Builds groups of finished results in memory, has each one sum itself up, and compares the title,
 * text and severity it then holds. Most of this is table driven: groupWith turns a row's results
 * into a group with as many items as results, and one loop calls the summary and checks the three
 * fields. A second test covers groups for which nothing is written and a group without items, and
 * a third calls the text helpers directly. Results have to be appended before the summary is asked
 * for, because it is worked out from them.
 */
#include "pipeline/TaskGroupSummary.h"

#include <gtest/gtest.h>

#include "log/AppMessageEntry.h"
#include "log/StandardResult.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/TaskGroupTestModel.h"

namespace pelorin {
namespace {

using testing::TaskGroupTestModel;
using R = LPCompilerResultType;
// As a compile result, `none` stands for a file that was not compiled, as in the rows that only
// check syntax.
constexpr R none = R::none, ok = R::success, warn = R::warning, err = R::error;

// Rows fill this by position, so {ok, warn, 3} is a good compile with three syntax issues. Fields
// left out keep their defaults: {err} is a failed compile of main.scss that had no syntax check.
struct FileResult {
    R type = ok;
    R syntax = none;
    std::int64_t issues = 0;
    // Goes into the result's path only. The group's items are named f0.js, f1.js and so on, so a
    // summary that quotes "main.scss" must have taken the name from the result.
    std::string name = "main.scss";
};

// One row: the group to build and the three fields expected from it.
struct Case {
    const char* what;
    BuildTaskGroupType type;
    // The number of results also sets the group's item count, and with it whether the one-file or
    // the several-file wording applies.
    std::vector<FileResult> results;
    std::string title, text;
    // With one file this equals the compile result, so {ok, warn, 3} stays ok and a failed scan
    // with no compile stays none. With several files the syntax results count too: {ok, warn, 1}
    // beside {ok, ok, 0} expects warn.
    R severity;
};

// A group of the type whose total is the number of results, holding them.
std::shared_ptr<BuildTaskGroup> groupWith(TaskGroupTestModel& m, BuildTaskGroupType type,
                                          const std::vector<FileResult>& results) {
    std::vector<LPFilesystemItem*> items;
    for (std::size_t i = 0; i < results.size(); ++i)
        items.push_back(m.file("f" + std::to_string(i) + ".js", LPFileTypeJavaScript));
    // An empty list has no item to make a group from, so the group is then made for the project
    // and has no items.
    auto group = items.empty() ? BuildTaskGroup::makeForProject(type, m.project, {})
                               : BuildTaskGroup::make(type, items, {});
    for (const auto& r : results) {
        // Results that keep the default name share one path. Three of them must still be summed up
        // as three files, so the counts go by result and not by distinct path.
        auto result = StandardResult::create("/work/site/" + r.name, "/work/site", "Site", 0);
        result->setResultType(r.type);
        result->setSyntaxCheckerResultType(r.syntax);
        result->setNumberOfSyntaxErrors(r.issues);
        group->appendResultNode(result);
    }
    return group;
}

TEST(TaskGroupSummaryTest, Texts) {
    // 30 characters plus ".js" make 33, over the limit of 20, so the text keeps "a" to "t" and
    // adds three dots.
    const std::string thirty = "abcdefghijklmnopqrstuvwxyz1234.js";
    // The several-file rows add up over the results. Images {ok, ok, warn, ok, err} give four
    // optimized, since a warning still counts as optimized, and one failed. Scripts with 1 and 3
    // issues and one failed scan give two of three scanned and four issues. Warnings alone are
    // titled "Finished Processing"; a success beside them is needed for "Success (With Warnings)".
    const Case cases[] = {
        // One file.
        {"one failed",
         BuildTaskGroupType::processFiles,
         {{err}},
         "Error",
         "Failed to compile \"main.scss\".",
         err},
        {"one long name",
         BuildTaskGroupType::processFiles,
         {{err, none, 0, thirty}},
         "Error",
         "Failed to compile \"abcdefghijklmnopqrst...\".",
         err},
        {"one with warnings",
         BuildTaskGroupType::processFiles,
         {{warn}},
         "Success (With Warnings)",
         "Compiled \"main.scss\", but there were warnings.",
         warn},
        {"one compiled", BuildTaskGroupType::processFiles, {{ok}}, "Success", "Compiled \"main.scss\".", ok},
        {"one compiled and checked",
         BuildTaskGroupType::processFiles,
         {{ok, ok, 0}},
         "Compiled \"main.scss\"",
         "No syntax issues.",
         ok},
        {"one compiled, one issue",
         BuildTaskGroupType::processFiles,
         {{ok, warn, 1}},
         "Compiled \"main.scss\"",
         "One syntax issue.",
         ok},
        {"one compiled, three issues",
         BuildTaskGroupType::processFiles,
         {{ok, warn, 3}},
         "Compiled \"main.scss\"",
         "Three syntax issues.",
         ok},
        {"one without result",
         BuildTaskGroupType::processFiles,
         {{none}},
         "Finished Processing",
         "See Log for details.",
         none},
        {"one checked clean",
         BuildTaskGroupType::checkSyntax,
         {{none, ok}},
         "No Syntax Issues",
         "In \"main.scss\"",
         none},
        {"one checked, two issues",
         BuildTaskGroupType::checkSyntax,
         {{none, warn, 2}},
         "Two Syntax Issues",
         "In \"main.scss\"",
         none},
        {"one checked, one issue",
         BuildTaskGroupType::checkSyntax,
         {{none, warn, 1}},
         "One Syntax Issue",
         "In \"main.scss\"",
         none},
        {"one unscannable",
         BuildTaskGroupType::checkSyntax,
         {{none, err}},
         "Error",
         "Failed to scan \"main.scss\".",
         none},
        {"one image", BuildTaskGroupType::optimizeImages, {{ok}}, "Success", "Optimized \"main.scss\".", ok},
        {"one image failed",
         BuildTaskGroupType::optimizeImages,
         {{err}},
         "Error",
         "Failed to optimize \"main.scss\".",
         err},
        // Several files.
        {"three compiled",
         BuildTaskGroupType::processFiles,
         {{ok}, {ok}, {ok}},
         "Success",
         "Compiled three files successfully.",
         ok},
        {"two compiled, one failed",
         BuildTaskGroupType::processFiles,
         {{ok}, {ok}, {err}},
         "Mixed Results",
         "Compiled two files successfully. Failed to compile one file.",
         err},
        {"twelve with warnings", BuildTaskGroupType::processFiles,
         std::vector<FileResult>(12, FileResult{warn}), "Finished Processing", "12 files had warnings.",
         warn},
        {"all kinds",
         BuildTaskGroupType::processFiles,
         {{ok}, {warn}, {err}, {err}},
         "Mixed Results",
         "Compiled one file successfully. One file had warnings. Failed to compile two files.",
         err},
        {"successes and warnings",
         BuildTaskGroupType::processFiles,
         {{ok}, {warn}},
         "Success (With Warnings)",
         "Compiled one file successfully. One file had warnings.",
         warn},
        {"errors only",
         BuildTaskGroupType::processFiles,
         {{err}, {err}},
         "Error",
         "Failed to compile two files.",
         err},
        {"checked with issues",
         BuildTaskGroupType::processFiles,
         {{ok, warn, 1}, {ok, ok, 0}},
         "Success (With Syntax Issues)",
         "Compiled two files successfully. Found one syntax issue.",
         warn},
        {"checked clean",
         BuildTaskGroupType::processFiles,
         {{ok, ok}, {ok, ok}},
         "Success",
         "Compiled two files successfully. No syntax issues found.",
         ok},
        {"nothing counted",
         BuildTaskGroupType::processFiles,
         {{none}, {none}},
         "Finished Processing",
         "See Log for details.",
         none},
        {"images mixed",
         BuildTaskGroupType::optimizeImages,
         {{ok}, {ok}, {warn}, {ok}, {err}},
         "Mixed Results",
         "Optimized four images; one image failed.",
         err},
        {"images all good", BuildTaskGroupType::optimizeImages, std::vector<FileResult>(5, FileResult{ok}),
         "Success", "Optimized five images.", ok},
        {"images with warnings",
         BuildTaskGroupType::optimizeImages,
         {{ok}, {warn}},
         "Success (With Warnings)",
         "Optimized two images.",
         warn},
        {"images one of two failed",
         BuildTaskGroupType::optimizeImages,
         {{ok}, {err}, {err}},
         "Mixed Results",
         "Optimized one image; two images failed.",
         err},
        {"images all failed",
         BuildTaskGroupType::optimizeImages,
         {{err}, {err}},
         "Error",
         "Failed to optimize two images.",
         err},
        {"scripts one unscannable",
         BuildTaskGroupType::checkSyntax,
         {{none, warn, 1}, {none, warn, 3}, {none, err}},
         "Scanned Two of Three Files",
         "Found four syntax issues. Unable to scan one file.",
         err},
        {"scripts none scannable",
         BuildTaskGroupType::checkSyntax,
         {{none, err}, {none, err}},
         "Syntax Scanning Failed",
         "See Log for details.",
         err},
        {"scripts six issues",
         BuildTaskGroupType::checkSyntax,
         {{none, warn, 2}, {none, warn, 2}, {none, warn, 2}},
         "Scanned Three Files",
         "Found six syntax issues.",
         warn},
        {"scripts clean",
         BuildTaskGroupType::checkSyntax,
         {{none, ok}, {none, ok}},
         "Scanned Two Files",
         "No syntax issues found.",
         ok},
        {"scripts never checked",
         BuildTaskGroupType::checkSyntax,
         {{none}, {none}},
         "Scanned Zero Files",
         "No result",
         none},
    };
    for (const auto& c : cases) {
        // Each row gets a fresh model, so no items carry over. It is declared before the group and
        // therefore destroyed after it, which keeps the items alive as long as the group.
        TaskGroupTestModel m;
        auto group = groupWith(m, c.type, c.results);
        group->coalesceResultsForUserNotification();
        // EXPECT lets the loop go on after a mismatch, so one run reports every wrong field, and
        // `what` tells which row it belongs to.
        EXPECT_EQ(group->userNotificationTitle(), c.title) << c.what;
        EXPECT_EQ(group->userNotificationSubtitle(), c.text) << c.what;
        EXPECT_EQ(group->userNotificationResultType(), c.severity) << c.what;
    }
}

// Untouched fields read as an empty title and a severity of none, which is how these checks see
// that nothing was written.
TEST(TaskGroupSummaryTest, CasesTheRulesDoNotCoverWriteNothing) {
    TaskGroupTestModel m;
    // Images where nothing was optimised and nothing failed.
    auto images = groupWith(m, BuildTaskGroupType::optimizeImages, {{none}, {none}});
    // Two images without a result are neither optimized nor failed, so no image rule applies. The
    // same results in a processFiles group do get a text, "See Log for details.".
    images->coalesceResultsForUserNotification();
    EXPECT_EQ(images->userNotificationTitle(), "");
    // A one-item group whose first node is not a file's result.
    auto one =
        BuildTaskGroup::make(BuildTaskGroupType::processFiles, {m.file("a.js", LPFileTypeJavaScript)}, {});
    // This node is a message and not a StandardResult, so it offers no compile result or file name
    // to build a one-file text from.
    one->appendResultNode(makeLogNode<AppMessageEntry>("T", "M", "P"));
    one->coalesceResultsForUserNotification();
    EXPECT_EQ(one->userNotificationTitle(), "");
    EXPECT_EQ(one->userNotificationResultType(), none);
    // No results at all.
    auto empty =
        BuildTaskGroup::make(BuildTaskGroupType::processFiles, {m.file("b.js", LPFileTypeJavaScript)}, {});
    // The group has one item but no node, so the item count alone must not lead to a one-file
    // text.
    empty->coalesceResultsForUserNotification();
    EXPECT_EQ(empty->userNotificationTitle(), "");
    // A group without items takes its first result's own notification texts.
    auto step = BuildTaskGroup::makeForProject(BuildTaskGroupType::packageInstall, m.project, {});
    // With no items there is nothing to count, so the texts come from the result itself. Its
    // severity is taken over as well, here warn, although neither text speaks of a warning.
    auto result = StandardResult::create("/work/site", "/work/site", "Site", 0);
    result->setUiNotificationTitle(std::string("Installed"));
    result->setUiNotificationMessage(std::string("3 packages"));
    result->setResultType(warn);
    step->appendResultNode(result);
    step->coalesceResultsForUserNotification();
    EXPECT_EQ(step->userNotificationTitle(), "Installed");
    EXPECT_EQ(step->userNotificationSubtitle(), "3 packages");
    EXPECT_EQ(step->userNotificationResultType(), warn);
}

// Checks the edges of the 20-character limit and of the number words. The limit counts characters
// and not bytes: an "é" takes more than one byte in UTF-8, yet twenty of them are kept.
TEST(TaskGroupSummaryTest, QuotedNamesAndCounts) {
    EXPECT_EQ(TaskGroupSummary::quotedFileName("/a/b/x.css"), "\"x.css\"");
    // The path ends in a slash, so its last component is empty.
    EXPECT_EQ(TaskGroupSummary::quotedFileName("/a/b/"), "one file");
    // 20 digits and ".c" make 22 characters, so the cut falls right after the digits and the
    // extension is lost.
    EXPECT_EQ(TaskGroupSummary::quotedFileName("/a/12345678901234567890.c"), "\"12345678901234567890...\"");
    // 18 digits and ".c" make exactly 20 characters, the longest name that is kept whole.
    EXPECT_EQ(TaskGroupSummary::quotedFileName("/a/123456789012345678.c"), "\"123456789012345678.c\"");
    // Twenty characters of a name in other scripts are cut whole.
    EXPECT_EQ(TaskGroupSummary::quotedFileName("/a/ééééééééééééééééééééé"), "\"éééééééééééééééééééé...\"");
    EXPECT_EQ(TaskGroupSummary::countText(0, true), "Zero");
    EXPECT_EQ(TaskGroupSummary::countText(9), "nine");
    // 10 is the first count written in digits, where `capitalized` has nothing to change.
    EXPECT_EQ(TaskGroupSummary::countText(10, true), "10");
}

}  // namespace
}  // namespace pelorin
