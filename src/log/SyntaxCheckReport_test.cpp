/*
 * Checks how a report lands on a real StandardResult: first the checker fields alone, then the
 * tree of summaries and issue rows, and last the cut of long evidence. Rows are read back partly
 * through getters and partly through valueForKey, since the raw numbers have no getter.
 */
#include "log/SyntaxCheckReport.h"

#include <gtest/gtest.h>

#include "log/StandardResult.h"
#include "log/SyntaxErrorEntry.h"
#include "log/SyntaxFileSummaryEntry.h"

namespace pelorin {
namespace {

using RT = LPCompilerResultType;

SyntaxCheckReport::Issue issue(int line, std::string evidence = "x = 1") {
    return SyntaxCheckReport::Issue{"Missing semicolon.", std::move(evidence), line + 10, line, 4, 3, "semi"};
}

TEST(SyntaxCheckReport, WithoutFilesSetsOnlyTheCheckerFields) {
    auto result = StandardResult::create("/p/a.js", "/p", "P", 0);
    result->setResultType(RT::success);
    // The count of 2 comes with an empty file list, which shows that it is taken from the report
    // and not counted from rows.
    SyntaxCheckReport{RT::warning, "Two issues", {}, 2}.apply(*result);
    EXPECT_EQ(result->syntaxCheckerResultType(), RT::warning);
    EXPECT_EQ(result->numberOfSyntaxErrors(), 2);
    EXPECT_EQ(result->coalescedResultMessagesForUI(), "Two issues");
    EXPECT_EQ(result->resultType(), RT::success);  // merged only when finalised
    EXPECT_TRUE(result->isLeaf());

    // A later report may lower the checker severity; an absent message keeps the old one.
    SyntaxCheckReport{RT::success, std::nullopt, {}, 0}.apply(*result);
    EXPECT_EQ(result->syntaxCheckerResultType(), RT::success);
    EXPECT_EQ(result->coalescedResultMessagesForUI(), "Two issues");
}

TEST(SyntaxCheckReport, BuildsOneSummaryPerFileWithNumberedIssues) {
    auto result = StandardResult::create("/p/a.js", "/p", "P", 0);
    SyntaxCheckReport report{RT::warning, std::nullopt, {}, 6};
    report.files.push_back({"/p/a.js", true, 120, {issue(1), issue(2), issue(3)}});
    // The second file differs in its presentation flag and line count, so a value carried over
    // from the first file would fail the checks below.
    report.files.push_back({"/p/b.js", false, 8, {issue(4), issue(5), issue(6)}});
    report.apply(*result);

    ASSERT_EQ(result->childrenCount(), 2u);
    for (std::size_t f = 0; f < 2; ++f) {
        auto summary = std::dynamic_pointer_cast<SyntaxFileSummaryEntry>(result->children()[f]);
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->parent(), result);
        EXPECT_EQ(summary->fullFilePath(), report.files[f].path);
        EXPECT_EQ(summary->numberOfLines(), report.files[f].numberOfLines);
        EXPECT_EQ(summary->shouldPresentErrors(), report.files[f].shouldPresentErrors);
        // The report has no expanded flag; the summary derives it when shouldPresentErrors is
        // assigned.
        EXPECT_EQ(summary->isExpanded(), report.files[f].shouldPresentErrors);
        ASSERT_EQ(summary->childrenCount(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            auto row = std::dynamic_pointer_cast<SyntaxErrorEntry>(summary->children()[i]);
            ASSERT_TRUE(row);
            const auto& source = report.files[f].issues[i];
            EXPECT_EQ(row->valueForKey("rawErrorNumber").toInteger(),
                      static_cast<std::int64_t>(i + 1));  // restarts per file
            EXPECT_EQ(row->parent(), summary);
            EXPECT_EQ(row->adjustedLineNumber(), source.adjustedLine);
            EXPECT_EQ(row->valueForKey("rawLineNumber").toInteger(), source.rawLine);
            EXPECT_EQ(row->adjustedCharacterNumber(), source.adjustedColumn);
            EXPECT_EQ(row->valueForKey("rawCharacterNumber").toInteger(), source.rawColumn);
            EXPECT_EQ(row->ruleName(), "semi");
            EXPECT_EQ(row->errorType(), SyntaxCheckerErrorType::ordinary);
        }
    }

    report.apply(*result);  // applied twice: the rows come twice
    EXPECT_EQ(result->childrenCount(), 4u);
}

// Each euro sign takes three bytes, so the 1,500 signs make 4,500 bytes. The limit of 1,000
// characters keeps 3,000 bytes, hence the substr below. A cut at 1,000 bytes would keep 333 signs
// and one stray byte.
TEST(SyntaxCheckReport, LongEvidenceIsCutByCharactersNotBytes) {
    std::string evidence;
    for (int i = 0; i < 1500; ++i) evidence += "\xE2\x82\xAC";  // the euro sign, three bytes
    auto result = StandardResult::create("/p/a.js", "/p", "P", 0);
    SyntaxCheckReport report{RT::warning, std::nullopt, {{"/p/a.js", true, 1, {issue(1, evidence)}}}, 1};
    report.apply(*result);
    auto row = std::dynamic_pointer_cast<SyntaxErrorEntry>(result->children()[0]->children()[0]);
    EXPECT_EQ(row->evidence(), evidence.substr(0, 3000));
}

}  // namespace
}  // namespace pelorin
