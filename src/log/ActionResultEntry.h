#pragma once
// Common ground of the log entries of package and framework actions: a
// project, a severity that only rises, messages, and a message row put in
// front of the entry's children when it is finalised.
#include <string>
#include <vector>

#include "log/LogAnchorEntry.h"

namespace pelorin {

class ActionResultEntry : public LogAnchorEntry {
public:
    static constexpr const char* kNoResultMessage = "There is no result message to show.";

    ActionResultEntry(std::string pathToProject, std::string projectDisplayValue);

    // Severity only rises: a value not greater than the stored one is ignored.
    void setResultType(LPCompilerResultType type) override;

    const std::string& associatedProjectDisplayValue() const { return associatedProjectDisplayValue_; }
    const std::string& associatedProjectFullPath() const { return associatedProjectFullPath_; }

    void addResultMessage(std::string message);
    void addResultMessages(const std::vector<std::string>& messages);
    const std::vector<std::string>& resultMessages() const { return resultMessages_; }

    // Each message followed by a blank line, trimmed; kNoResultMessage when
    // there are no messages at all (messages that are all blank give "");
    // long lines and a long text cut (LogText::bounded).
    std::string coalescedResultMessagesForUI() const;

    std::string anchorRowSecondaryText() const override { return associatedProjectDisplayValue_; }
    // Inserts the coalesced messages as the first child.
    void finalizeForDisplayInUI() override;

private:
    std::string associatedProjectFullPath_;
    std::string associatedProjectDisplayValue_;
    std::vector<std::string> resultMessages_;
};

}  // namespace pelorin
