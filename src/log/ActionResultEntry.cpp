/*
 * Collects the messages of an action while it runs and keeps its highest severity. Finalising
 * joins the messages into one bounded text and puts it in front of the other children, so it has
 * to come after the last message is added.
 */
#include "log/ActionResultEntry.h"

#include "log/LogAnchorText.h"
#include "log/LogText.h"
#include "log/StandardResult.h"

namespace pelorin {

ActionResultEntry::ActionResultEntry(std::string pathToProject, std::string projectDisplayValue)
    : associatedProjectFullPath_(std::move(pathToProject)),
      associatedProjectDisplayValue_(std::move(projectDisplayValue)) {}

// With warning (2) stored, success (1) changes nothing and error (3) replaces it. Being virtual,
// this also governs a resultType set by key.
void ActionResultEntry::setResultType(LPCompilerResultType type) {
    LogAnchorEntry::setResultType(risenResultType(resultType(), type));
}

void ActionResultEntry::addResultMessage(std::string message) {
    resultMessages_.push_back(std::move(message));
}

void ActionResultEntry::addResultMessages(const std::vector<std::string>& messages) {
    resultMessages_.insert(resultMessages_.end(), messages.begin(), messages.end());
}

std::string ActionResultEntry::coalescedResultMessagesForUI() const {
    std::string text;
    for (const auto& message : resultMessages_) {
        text += message;
        text += "\n\n";
    }
    // Tested before trimming, so the placeholder stands only for a list without messages: a single
    // "" has already become two line breaks here.
    if (text.empty()) text = kNoResultMessage;
    return LogText::bounded(trimmedForLog(text));
}

void ActionResultEntry::finalizeForDisplayInUI() {
    // The front matters: associatedAnchorText looks at the first child alone, and the agent
    // snapshot takes the first text row it meets.
    prependChild(LogAnchorText::create(coalescedResultMessagesForUI()));
}

}  // namespace pelorin
