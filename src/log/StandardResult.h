#pragma once
// What happened to one file in one task group, and at the same time the
// root entry the log shows for that file. Every step of the file's chain
// raises its severity, appends messages and may attach a syntax report; the
// log then finalises, numbers and stamps it.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shared/LPConstants.h"
#include "log/LogAnchorEntry.h"

namespace pelorin {

class StandardResult : public LogAnchorEntry {
public:
    // LPFileType bit of a file of no known kind, carried until the kind is set.
    static constexpr LPFileType kUndecidedFileType = LPFileTypeNotYetKnown;
    static constexpr const char* kNoResultMessage =
        "This file was processed, but there is no result message to show.";

    // `buildEnvironment` is an LPBuildEnvironment: 0 production, 1 development.
    StandardResult(std::string pathToProcessedFile, std::string pathToProject,
                   std::string projectDisplayValue, int buildEnvironment);
    static std::shared_ptr<StandardResult> create(std::string pathToProcessedFile, std::string pathToProject,
                                                  std::string projectDisplayValue, int buildEnvironment);

    // Severity only rises: a value not greater than the stored one is ignored.
    void setResultType(LPCompilerResultType type) override;

    int buildEnvironment() const { return buildEnvironment_; }
    void setBuildEnvironment(int environment) { buildEnvironment_ = environment; }
    const std::string& associatedProjectDisplayValue() const { return associatedProjectDisplayValue_; }
    void setAssociatedProjectDisplayValue(std::string v) { associatedProjectDisplayValue_ = std::move(v); }
    const std::string& associatedProjectFullPath() const { return associatedProjectFullPath_; }
    void setAssociatedProjectFullPath(std::string v) { associatedProjectFullPath_ = std::move(v); }
    LPFileType typeOfProcessedFile() const { return typeOfProcessedFile_; }
    void setTypeOfProcessedFile(LPFileType type) { typeOfProcessedFile_ = type; }
    const std::string& fullPathOfProcessedFile() const { return fullPathOfProcessedFile_; }
    const std::optional<std::string>& fullPathOfOutputFile() const { return fullPathOfOutputFile_; }
    void setFullPathOfOutputFile(std::optional<std::string> v) { fullPathOfOutputFile_ = std::move(v); }
    const std::optional<std::string>& fullPathOfOriginFile() const { return fullPathOfOriginFile_; }
    void setFullPathOfOriginFile(std::optional<std::string> v) { fullPathOfOriginFile_ = std::move(v); }

    // Set by a syntax check: a plain assignment (it may go down); merged into
    // resultType when the result is finalised.
    LPCompilerResultType syntaxCheckerResultType() const { return syntaxCheckerResultType_; }
    void setSyntaxCheckerResultType(LPCompilerResultType type) { syntaxCheckerResultType_ = type; }
    void setSyntaxCheckerMessage(std::optional<std::string> message) { syntaxCheckerMessage_ = std::move(message); }
    std::int64_t numberOfSyntaxErrors() const { return numberOfSyntaxErrors_; }
    void setNumberOfSyntaxErrors(std::int64_t n) { numberOfSyntaxErrors_ = n; }

    const std::optional<std::set<std::size_t>>& indexesOfSortedHooksToRunOnThisFile() const {
        return indexesOfSortedHooksToRunOnThisFile_;
    }
    void setIndexesOfSortedHooksToRunOnThisFile(std::optional<std::set<std::size_t>> indexes) {
        indexesOfSortedHooksToRunOnThisFile_ = std::move(indexes);
    }
    // The scheduler reservation the file's chain holds; 0 means none.
    std::uint64_t reservationToken() const { return reservationToken_; }
    void setReservationToken(std::uint64_t token) { reservationToken_ = token; }

    // A message longer than the log shows is kept as the log shows it
    // (LogText::bounded).
    void addResultMessage(std::string message);
    void addResultMessages(const std::vector<std::string>& messages);
    const std::vector<std::string>& resultMessages() const { return resultMessages_; }
    // Each message followed by a blank line, then the syntax message, trimmed;
    // the fixed kNoResultMessage when there is nothing at all. Staged names
    // read as their outputs' names; long lines and a long text are cut
    // (LogText::bounded).
    std::string coalescedResultMessagesForUI() const;

    // The processed file's path with the project folder cut off its front,
    // computed once on first use. The project path is cut only when it is a
    // whole leading part of the path (paths compare exactly, as the file
    // system does); otherwise the whole path shows.
    const std::string& abbreviatedPathToProcessedFile() const;

    std::string anchorRowPrimaryText() const override { return abbreviatedPathToProcessedFile(); }
    std::string anchorRowSecondaryText() const override { return associatedProjectDisplayValue_; }
    std::optional<std::string> anchorRowPrimaryTextTooltip() const override { return fullPathOfProcessedFile_; }

    // Takes over the rows of a lone summary of the processed file whose
    // issues are presented,
    // merges the checker's severity and puts the message text in front.
    void finalizeForDisplayInUI() override;

private:
    int buildEnvironment_;
    std::string associatedProjectDisplayValue_;
    std::string associatedProjectFullPath_;
    LPFileType typeOfProcessedFile_ = kUndecidedFileType;
    std::string fullPathOfProcessedFile_;
    mutable std::optional<std::string> abbreviatedPath_;
    std::optional<std::string> fullPathOfOutputFile_;
    std::optional<std::string> fullPathOfOriginFile_;
    LPCompilerResultType syntaxCheckerResultType_ = LPCompilerResultType::none;
    std::optional<std::string> syntaxCheckerMessage_;
    std::int64_t numberOfSyntaxErrors_ = 0;
    std::vector<std::string> resultMessages_;
    std::optional<std::set<std::size_t>> indexesOfSortedHooksToRunOnThisFile_;
    std::uint64_t reservationToken_ = 0;
};

// Trims white space and line breaks from both ends (shared by the result
// kinds that coalesce their messages).
std::string trimmedForLog(std::string_view text);

}  // namespace pelorin
