/*
 * Builds the outcome of a step from a message, from a severity with messages or from a service's
 * reply, and applies it to a file's StandardResult. When applied, the severity goes first, then
 * the messages, then the syntax report if there is one.
 */
#include "pipeline/EngineOutcome.h"

#include "log/StandardResult.h"

namespace pelorin {

EngineOutcome EngineOutcome::failure(std::string message) {
    EngineOutcome outcome;
    outcome.resultType = LPCompilerResultType::error;
    outcome.messages.push_back(std::move(message));
    return outcome;
}

std::string EngineOutcome::nameNotValidUtf8Message(const std::string& tool) {
    return "Pelorin could not hand this file to " + tool +
           ": a name it would pass on (the file's, or a folder's on its path) is not valid UTF-8, and " +
           tool + " reads UTF-8 names only. Rename it to build the file.";
}

EngineOutcome EngineOutcome::withResult(LPCompilerResultType type, std::vector<std::string> messages) {
    EngineOutcome outcome;
    outcome.resultType = type;
    outcome.messages = std::move(messages);
    return outcome;
}

// The two keys are read independently, so a value of the wrong kind under one does not discard the
// other.
EngineOutcome EngineOutcome::fromServiceReply(const Value::Dictionary& reply) {
    EngineOutcome outcome;
    if (auto it = reply.find("resultType"); it != reply.end()) {
        // A number sent as text, such as "3", has no integer pointer and leaves the default
        // severity.
        if (const std::int64_t* type = it->second.integerPtr()) outcome.resultType = resultTypeFromInt(*type);
    }
    if (auto it = reply.find("resultMessages"); it != reply.end()) {
        if (const Value::Array* list = it->second.arrayPtr()) {
            std::vector<std::string> messages;
            bool allTexts = true;
            for (const Value& v : *list) {
                const std::string* text = v.stringPtr();
                if (!text) {
                    allTexts = false;
                    break;
                }
                messages.push_back(*text);
            }
            // All or nothing: the texts gather in a local list that is handed over only when each
            // entry was a text. A list of "a" and 5 therefore yields no messages, not just "a".
            if (allTexts) outcome.messages = std::move(messages);
        }
    }
    return outcome;
}

void EngineOutcome::apply(StandardResult& result) const {
    // The result keeps the higher of the two severities itself.
    result.setResultType(resultType);
    if (!messages.empty()) result.addResultMessages(messages);
    if (syntaxReport) syntaxReport->apply(result);
}

}  // namespace pelorin
