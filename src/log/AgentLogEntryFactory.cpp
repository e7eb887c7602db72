/*
 * Copies a log entry into plain values by walking its direct children and then asking its concrete
 * type for names and paths. Syntax findings come either grouped under file summaries or as rows
 * directly below the entry, and both end up as file reports. Lists are capped while the totals
 * keep counting. An entry should be finalised first, since its message is read from a text child.
 */
#include "log/AgentLogEntryFactory.h"

#include <vector>

#include "log/AppMessageEntry.h"
#include "log/FrameworkActionResult.h"
#include "log/LogAnchorText.h"
#include "log/PackageActionResult.h"
#include "log/StandardResult.h"
#include "log/SyntaxErrorEntry.h"
#include "log/SyntaxFileSummaryEntry.h"

namespace pelorin {
namespace {

// The values are given by position, so their order must follow the fields of AgentSyntaxIssue. The
// last is true for every error type except ordinary.
AgentSyntaxIssue issueFor(const SyntaxErrorEntry& row) {
    return AgentSyntaxIssue{row.reason(),   row.adjustedLineNumber(), row.adjustedCharacterNumber(),
                            row.evidence(), row.ruleName(),
                            row.errorType() != SyntaxCheckerErrorType::ordinary};
}

AgentSyntaxFileReport reportFor(const SyntaxFileSummaryEntry& summary) {
    AgentSyntaxFileReport report;
    report.path = summary.fullFilePath();
    report.lineCount = summary.numberOfLines();
    report.presentsIssues = summary.shouldPresentErrors();
    std::int64_t total = 0;
    for (const auto& child : summary.children()) {
        auto row = dynamic_cast<const SyntaxErrorEntry*>(child.get());
        if (!row) continue;
        // Counted before the cap is applied: 250 rows give 100 issues and a total of 250. Children
        // of other types are not counted.
        ++total;
        if (report.issues.size() < AgentLogEntryFactory::kMaximumIssuesPerFile) report.issues.push_back(issueFor(*row));
    }
    report.totalIssueCount = total;
    return report;
}

std::vector<AgentSyntaxFileReport> fileReportsFor(const LogAnchorEntry& entry) {
    std::vector<AgentSyntaxFileReport> reports;
    // Borrowed pointers, valid while the entry keeps its children. Loose rows are gathered first
    // so that they form a single report after all summaries, wherever they stood among the
    // children.
    std::vector<const SyntaxErrorEntry*> loose;
    for (const auto& child : entry.children()) {
        if (auto summary = dynamic_cast<const SyntaxFileSummaryEntry*>(child.get())) {
            // Summaries past the cap are dropped whole, their findings included.
            if (reports.size() < AgentLogEntryFactory::kMaximumFileReports) reports.push_back(reportFor(*summary));
        } else if (auto row = dynamic_cast<const SyntaxErrorEntry*>(child.get())) {
            loose.push_back(row);
        }
    }
    // This report is outside the cap on summaries, so 60 summaries and some loose rows give 51
    // reports. Without a summary to ask, the line count is 0 and the issues count as presented;
    // the path stays empty unless the entry is a file result.
    if (!loose.empty()) {
        AgentSyntaxFileReport report;
        if (auto result = dynamic_cast<const StandardResult*>(&entry)) report.path = result->fullPathOfProcessedFile();
        report.lineCount = 0;
        report.presentsIssues = true;
        for (const SyntaxErrorEntry* row : loose) {
            if (report.issues.size() >= AgentLogEntryFactory::kMaximumIssuesPerFile) break;
            report.issues.push_back(issueFor(*row));
        }
        // Taken from the full list, so stopping at the cap above does not lower the total.
        report.totalIssueCount = static_cast<std::int64_t>(loose.size());
        reports.push_back(std::move(report));
    }
    return reports;
}

// Returns the first text row in child order, or "" if there is none, as with an entry that has not
// been finalised.
std::string messageIn(const LogAnchorEntry& entry) {
    for (const auto& child : entry.children()) {
        if (auto text = dynamic_cast<const LogAnchorText*>(child.get())) return text->text();
    }
    return {};
}

AgentLogSeverity severityFor(LPCompilerResultType type) {
    switch (type) {
    case LPCompilerResultType::warning: return AgentLogSeverity::warning;
    case LPCompilerResultType::error: return AgentLogSeverity::error;
    // Takes in none (-1) as well as any carried number outside the scale.
    default: return AgentLogSeverity::success;
    }
}

}  // namespace

AgentLogEntry AgentLogEntryFactory::snapshot(const LogAnchorEntry& entry) {
    AgentLogEntry out;
    out.syntaxReports = fileReportsFor(entry);
    out.cursor = 0;
    out.timestamp = entry.timestamp();
    out.severity = severityFor(entry.resultType());
    out.title = entry.anchorRowPrimaryText();
    out.message = messageIn(entry);

    // Sums the totals of the reports kept, not the issues listed: one report of 250 findings adds
    // 250, though it lists 100.
    std::int64_t reportedTotal = 0;
    for (const auto& report : out.syntaxReports) reportedTotal += report.totalIssueCount;
    out.totalSyntaxIssueCount = reportedTotal;

    if (auto result = dynamic_cast<const StandardResult*>(&entry)) {
        out.kind = AgentLogEntryKind::fileProcessed;
        out.projectName = result->associatedProjectDisplayValue();
        out.projectPath = result->associatedProjectFullPath();
        out.inputPath = result->fullPathOfProcessedFile();
        out.outputPath = result->fullPathOfOutputFile();
        // A file result has its own count, which replaces the sum and so does not depend on which
        // reports were kept.
        out.totalSyntaxIssueCount = result->numberOfSyntaxErrors();
    } else if (auto message = dynamic_cast<const AppMessageEntry*>(&entry)) {
        out.kind = AgentLogEntryKind::appMessage;
        out.projectName = message->projectName();
    } else if (auto package = dynamic_cast<const PackageActionResult*>(&entry)) {
        out.kind = AgentLogEntryKind::packageAction;
        out.projectName = package->associatedProjectDisplayValue();
        out.projectPath = package->associatedProjectFullPath();
    } else if (auto framework = dynamic_cast<const FrameworkActionResult*>(&entry)) {
        out.kind = AgentLogEntryKind::frameworkAction;
        out.projectName = framework->associatedProjectDisplayValue();
        out.projectPath = framework->associatedProjectFullPath();
    } else {
        out.kind = AgentLogEntryKind::other;
    }
    return out;
}

}  // namespace pelorin
