/*
 * Builds log entries by hand, mostly finalises them as the log would, and checks the flat copy
 * that snapshot makes. Two helpers produce numbered findings and file summaries, so a report's
 * contents reveal which rows were kept and in what order. The cases cover the caps and totals, the
 * file a finding is attributed to, and the kind, texts and severity of each type of entry.
 */
#include "log/AgentLogEntryFactory.h"

#include <gtest/gtest.h>

#include "log/AppMessageEntry.h"
#include "log/FrameworkActionResult.h"
#include "log/LogAnchorText.h"
#include "log/PackageActionResult.h"
#include "log/StandardResult.h"
#include "log/SyntaxErrorEntry.h"
#include "log/SyntaxFileSummaryEntry.h"

namespace pelorin {
namespace {

using RT = LPCompilerResultType;

// Everything is derived from n, with the character one past the line number, so that swapped
// fields would show. The rule name and error type are left at their defaults.
std::shared_ptr<SyntaxErrorEntry> finding(int n) {
    auto row = SyntaxErrorEntry::create();
    row->setReason("reason " + std::to_string(n));
    row->setAdjustedLineNumber(n);
    row->setAdjustedCharacterNumber(n + 1);
    row->setEvidence("code " + std::to_string(n));
    return row;
}

// Findings are numbered from 1, so issues[i] of a report holds finding i + 1.
std::shared_ptr<SyntaxFileSummaryEntry> summaryWith(const std::string& path, int findings) {
    auto summary = SyntaxFileSummaryEntry::create(path);
    summary->setNumberOfLines(42);
    for (int i = 1; i <= findings; ++i) summary->addChild(finding(i));
    return summary;
}

TEST(AgentLogEntryFactory, FileResultWith250FindingsListsTheFirst100) {
    auto result = StandardResult::create("/home/a/Site/js/app.js", "/home/a/Site", "Site", 0);
    result->setFullPathOfOutputFile("/home/a/Site/js/app.min.js");
    result->setResultType(RT::warning);
    // Set by hand because the snapshot takes a file result's total from this number and not from
    // its rows.
    result->setNumberOfSyntaxErrors(250);
    result->addChild(summaryWith("/home/a/Site/js/app.js", 250));
    result->addChild(LogAnchorText::create("spacer"));  // keeps the summary from being taken over
    result->finalizeForDisplayInUI();

    AgentLogEntry entry = AgentLogEntryFactory::snapshot(*result);
    EXPECT_EQ(entry.cursor, 0u);
    EXPECT_EQ(entry.kind, AgentLogEntryKind::fileProcessed);
    EXPECT_EQ(entry.severity, AgentLogSeverity::warning);
    // The title is the input path with the project's path taken off the front.
    EXPECT_EQ(entry.title, "/js/app.js");
    EXPECT_EQ(entry.projectName, "Site");
    EXPECT_EQ(entry.projectPath, "/home/a/Site");
    EXPECT_EQ(entry.inputPath, "/home/a/Site/js/app.js");
    EXPECT_EQ(entry.outputPath, "/home/a/Site/js/app.min.js");
    // The spacer is a text row too, but finalising puts the result's message ahead of it. No
    // message was added, so that is the placeholder.
    EXPECT_EQ(entry.message, StandardResult::kNoResultMessage);
    EXPECT_EQ(entry.timestamp, result->timestamp());
    ASSERT_EQ(entry.syntaxReports.size(), 1u);
    const auto& report = entry.syntaxReports[0];
    EXPECT_EQ(report.issues.size(), 100u);
    EXPECT_EQ(report.totalIssueCount, 250);
    EXPECT_EQ(report.lineCount, 42);
    // The list is cut at the end, not sampled: the hundredth and last issue is finding 100.
    EXPECT_EQ(report.issues[99].reason, "reason 100");
    EXPECT_EQ(report.issues[0], (AgentSyntaxIssue{"reason 1", 1, 2, "code 1", std::nullopt, false}));
    EXPECT_EQ(entry.totalSyntaxIssueCount, 250);
}

TEST(AgentLogEntryFactory, SixtySummariesGiveFiftyReportsPlusOneForLooseFindings) {
    auto action = PackageActionResult::create("/home/a/Site", "Site");
    // Two findings in each of 60 summaries make 120, of which the last ten summaries' 20 are
    // dropped.
    for (int i = 0; i < 60; ++i) action->addChild(summaryWith("/f" + std::to_string(i), 2));
    action->addChild(finding(1));
    action->addChild(finding(2));
    action->addChild(finding(3));
    action->finalizeForDisplayInUI();

    AgentLogEntry entry = AgentLogEntryFactory::snapshot(*action);
    EXPECT_EQ(entry.kind, AgentLogEntryKind::packageAction);
    EXPECT_EQ(entry.title, "npm Action");
    EXPECT_EQ(entry.projectPath, "/home/a/Site");
    EXPECT_FALSE(entry.inputPath);
    // Fifty summaries, /f0 to /f49, and then the report of the three loose findings, which is
    // added despite the cap.
    ASSERT_EQ(entry.syntaxReports.size(), 51u);
    EXPECT_EQ(entry.syntaxReports[0].path, "/f0");
    EXPECT_EQ(entry.syntaxReports[49].path, "/f49");
    const auto& loose = entry.syntaxReports[50];
    // A package action has no processed file to name, so the path is empty.
    EXPECT_EQ(loose.path, "");
    EXPECT_EQ(loose.lineCount, 0);
    EXPECT_TRUE(loose.presentsIssues);
    EXPECT_EQ(loose.totalIssueCount, 3);
    // Only the findings of the reports taken count for a non-file entry.
    EXPECT_EQ(entry.totalSyntaxIssueCount, 50 * 2 + 3);
}

// Finalising moves the summary's rows directly under the result. The snapshot then meets them as
// loose findings and takes the path from the result itself; the cap of 100 applies to them as
// well.
TEST(AgentLogEntryFactory, LooseFindingsOfAFileResultNameItsFile) {
    auto result = StandardResult::create("/p/a.js", "/p", "P", 0);
    result->addChild(summaryWith("/p/a.js", 120));  // presented: taken over on finalising
    result->setNumberOfSyntaxErrors(120);
    result->finalizeForDisplayInUI();
    AgentLogEntry entry = AgentLogEntryFactory::snapshot(*result);
    ASSERT_EQ(entry.syntaxReports.size(), 1u);
    EXPECT_EQ(entry.syntaxReports[0].path, "/p/a.js");
    EXPECT_EQ(entry.syntaxReports[0].issues.size(), 100u);
    EXPECT_EQ(entry.syntaxReports[0].totalIssueCount, 120);
}

// The findings of a compile that failed in a partial name the partial.
TEST(AgentLogEntryFactory, TheFindingsOfAnotherFileNameThatFile) {
    auto result = StandardResult::create("/p/css/main.scss", "/p", "P", 0);
    result->addChild(summaryWith("/p/css/_partial.scss", 1));
    result->setNumberOfSyntaxErrors(1);
    result->finalizeForDisplayInUI();
    AgentLogEntry entry = AgentLogEntryFactory::snapshot(*result);
    EXPECT_EQ(entry.title, "/css/main.scss");
    ASSERT_EQ(entry.syntaxReports.size(), 1u);
    EXPECT_EQ(entry.syntaxReports[0].path, "/p/css/_partial.scss");
    EXPECT_EQ(entry.syntaxReports[0].issues.size(), 1u);
}

TEST(AgentLogEntryFactory, KindsTextsAndSeverities) {
    // No result type is set, so the entry keeps -1. Its message reaches the snapshot through the
    // text row that finalising appends.
    auto message = AppMessageEntry::resultWithTitle("Build Started", "Building \"Site\"...", "Site");
    message->finalizeForDisplayInUI();
    AgentLogEntry m = AgentLogEntryFactory::snapshot(*message);
    EXPECT_EQ(m.kind, AgentLogEntryKind::appMessage);
    EXPECT_EQ(m.severity, AgentLogSeverity::success);  // -1 counts as success
    EXPECT_EQ(m.projectName, "Site");
    EXPECT_EQ(m.message, "Building \"Site\"...");
    EXPECT_FALSE(m.projectPath);
    EXPECT_FALSE(m.inputPath);
    EXPECT_FALSE(m.outputPath);

    auto framework = FrameworkActionResult::create("Susy", "/p", "P");
    framework->setResultType(RT::error);
    AgentLogEntry f = AgentLogEntryFactory::snapshot(*framework);  // not finalised: no text child
    EXPECT_EQ(f.kind, AgentLogEntryKind::frameworkAction);
    EXPECT_EQ(f.title, "Susy Action");
    EXPECT_EQ(f.severity, AgentLogSeverity::error);
    EXPECT_EQ(f.message, "");

    // A type the factory does not know: it gets the kind other and no project, yet its title and
    // severity are still copied, since those come from the base class.
    class Other : public LogAnchorEntry {
    public:
        std::string anchorRowPrimaryText() const override { return "other"; }
    };
    auto other = makeLogNode<Other>();
    other->setResultType(RT::warning);
    AgentLogEntry o = AgentLogEntryFactory::snapshot(*other);
    EXPECT_EQ(o.kind, AgentLogEntryKind::other);
    EXPECT_EQ(o.severity, AgentLogSeverity::warning);
    EXPECT_EQ(o.projectName, "");
    EXPECT_FALSE(o.projectPath);
}

}  // namespace
}  // namespace pelorin
