#include "log/SyntaxCheckReport.h"

#include "log/StandardResult.h"
#include "log/SyntaxErrorEntry.h"
#include "log/SyntaxFileSummaryEntry.h"

namespace pelorin {

void SyntaxCheckReport::apply(StandardResult& result) const {
    result.setSyntaxCheckerResultType(resultType);
    result.setNumberOfSyntaxErrors(reportedIssueCount);
    if (message) result.setSyntaxCheckerMessage(*message);
    if (files.empty()) return;

    std::vector<LogNodePtr> summaries;
    summaries.reserve(files.size());
    for (const auto& file : files) {
        auto summary = SyntaxFileSummaryEntry::create(file.path);
        summary->setNumberOfLines(file.numberOfLines);
        summary->setShouldPresentErrors(file.shouldPresentErrors);  // also sets isExpanded
        std::int64_t number = 0;
        for (const auto& issue : file.issues) {
            auto row = SyntaxErrorEntry::create();
            row->setRawErrorNumber(++number);
            row->setErrorType(0);
            row->setReason(issue.reason);
            row->setEvidence(issue.evidence);
            row->setRawLineNumber(issue.rawLine);
            row->setAdjustedLineNumber(issue.adjustedLine);
            row->setRawCharacterNumber(issue.rawColumn);
            row->setAdjustedCharacterNumber(issue.adjustedColumn);
            row->setRuleName(issue.ruleName);
            summary->addChild(std::move(row));
        }
        summaries.push_back(std::move(summary));
    }
    result.addChildren(summaries);
}

}  // namespace pelorin
