/*
 * Turns a checker report into log rows. The result's own checker fields are set first; then a
 * summary row with its issue rows is built for each file and the finished set is handed over in
 * one call, so the result gets no half-filled summary.
 */
#include "log/SyntaxCheckReport.h"

#include "log/LogText.h"
#include "log/StandardResult.h"
#include "log/SyntaxErrorEntry.h"
#include "log/SyntaxFileSummaryEntry.h"
#include "platform/StagedFileName.h"

namespace pelorin {

namespace {

constexpr std::size_t kMaximumReasonLength = 4096;

}  // namespace

void SyntaxCheckReport::apply(StandardResult& result) const {
    result.setSyntaxCheckerResultType(resultType);
    result.setNumberOfSyntaxErrors(reportedIssueCount);
    if (message) result.setSyntaxCheckerMessage(*message);
    // A report without files leaves the result's children as they are, whatever its issue count
    // says.
    if (files.empty()) return;

    std::vector<LogNodePtr> summaries;
    summaries.reserve(files.size());
    for (const auto& file : files) {
        auto summary = SyntaxFileSummaryEntry::create(StagedFileName::withOutputNames(file.path));
        summary->setNumberOfLines(file.numberOfLines);
        summary->setShouldPresentErrors(file.shouldPresentErrors);  // also sets isExpanded
        // Declared inside the file loop so that numbering restarts for each file; the increment
        // before use makes the first row 1.
        std::int64_t number = 0;
        for (const auto& issue : file.issues) {
            auto row = SyntaxErrorEntry::create();
            row->setRawErrorNumber(++number);
            row->setErrorType(SyntaxCheckerErrorType::ordinary);
            row->setReason(LogText::bounded(issue.reason, kMaximumReasonLength));
            row->setEvidence(StagedFileName::withOutputNames(issue.evidence));
            row->setRawLineNumber(issue.rawLine);
            row->setAdjustedLineNumber(issue.adjustedLine);
            row->setRawCharacterNumber(issue.rawColumn);
            row->setAdjustedCharacterNumber(issue.adjustedColumn);
            row->setRuleName(issue.ruleName);
            // The move gives up this handle to the row, so every field has to be set before it.
            summary->addChild(std::move(row));
        }
        summaries.push_back(std::move(summary));
    }
    result.addChildren(summaries);
}

}  // namespace pelorin
