#include "log/StandardResult.h"

#include "log/LogAnchorText.h"
#include "log/LogText.h"
#include "log/SyntaxFileSummaryEntry.h"
#include "platform/PathContainment.h"
#include "platform/StagedFileName.h"

namespace pelorin {

std::string trimmedForLog(std::string_view text) {
    constexpr std::string_view kBlank = " \t\n\r\v\f";
    auto first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(kBlank);
    return std::string(text.substr(first, last - first + 1));
}

StandardResult::StandardResult(std::string pathToProcessedFile, std::string pathToProject,
                               std::string projectDisplayValue, int buildEnvironment)
    : buildEnvironment_(buildEnvironment),
      associatedProjectDisplayValue_(std::move(projectDisplayValue)),
      associatedProjectFullPath_(std::move(pathToProject)),
      fullPathOfProcessedFile_(std::move(pathToProcessedFile)) {}

std::shared_ptr<StandardResult> StandardResult::create(std::string pathToProcessedFile, std::string pathToProject,
                                                       std::string projectDisplayValue, int buildEnvironment) {
    return makeLogNode<StandardResult>(std::move(pathToProcessedFile), std::move(pathToProject),
                                       std::move(projectDisplayValue), buildEnvironment);
}

void StandardResult::setResultType(LPCompilerResultType type) {
    LogAnchorEntry::setResultType(risenResultType(resultType(), type));
}

namespace {

// A message as the entry keeps it: one that could never show whole is cut
// as the log would show it, so that the log holds no more than it shows.
std::string keptMessage(std::string message) {
    if (message.size() <= LogText::kMaximumLength) return message;
    return LogText::bounded(message);
}

}  // namespace

void StandardResult::addResultMessage(std::string message) {
    resultMessages_.push_back(keptMessage(std::move(message)));
}

void StandardResult::addResultMessages(const std::vector<std::string>& messages) {
    for (const std::string& message : messages) resultMessages_.push_back(keptMessage(message));
}

std::string StandardResult::coalescedResultMessagesForUI() const {
    std::string text;
    for (const auto& message : resultMessages_) {
        text += message;
        text += "\n\n";
    }
    if (syntaxCheckerMessage_) {
        text += *syntaxCheckerMessage_;
        text += "\n\n";
    }
    if (text.empty()) text = kNoResultMessage;
    return LogText::bounded(StagedFileName::withOutputNames(trimmedForLog(text)));
}

const std::string& StandardResult::abbreviatedPathToProcessedFile() const {
    if (!abbreviatedPath_) {
        const std::string& path = fullPathOfProcessedFile_;
        std::string root = associatedProjectFullPath_;
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        // A project at the root keeps its files' full paths.
        const bool underRoot = root != "/" && liesIn(path, root);
        abbreviatedPath_ = underRoot ? path.substr(root.size()) : path;
    }
    return *abbreviatedPath_;
}

void StandardResult::finalizeForDisplayInUI() {
    const auto& kids = children();
    if (kids.size() == 1) {
        // Only the processed file's own findings: those of another file (the
        // partial a compile failed in) keep the row that names that file.
        auto summary = std::dynamic_pointer_cast<SyntaxFileSummaryEntry>(kids.front());
        if (summary && summary->shouldPresentErrors() && summary->fullFilePath() == fullPathOfProcessedFile_) {
            // setChildren makes this entry the parent of each issue row.
            setChildren(summary->children());
        }
    }
    if (syntaxCheckerResultType_ > resultType()) setResultType(syntaxCheckerResultType_);
    prependChild(LogAnchorText::create(coalescedResultMessagesForUI()));
}

}  // namespace pelorin
