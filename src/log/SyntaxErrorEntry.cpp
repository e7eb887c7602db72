/*
 * Stores one issue's fields and opens them to access by key. Reads and writes share integerField
 * for the plain integer members, handle the text fields and error type themselves, and pass
 * unknown keys on to LogNode.
 */
#include "log/SyntaxErrorEntry.h"

#include "platform/TextFolding.h"

namespace pelorin {

void SyntaxErrorEntry::setEvidence(std::string_view evidence) {
    evidence_ = prefixOfCharacters(evidence, kMaximumEvidenceCharacters);
}

// Returns a pointer into this entry, or null when the key names no plain integer field. A new
// integer field added here becomes both readable and writable by key.
std::int64_t* SyntaxErrorEntry::integerField(std::string_view key) {
    if (key == "adjustedCharacterNumber") return &adjustedCharacterNumber_;
    if (key == "adjustedLineNumber") return &adjustedLineNumber_;
    if (key == "rawErrorNumber") return &rawErrorNumber_;
    if (key == "rawLineNumber") return &rawLineNumber_;
    if (key == "rawCharacterNumber") return &rawCharacterNumber_;
    return nullptr;
}

Value SyntaxErrorEntry::valueForKey(std::string_view key) const {
    if (key == "reason") return Value(reason_);
    if (key == "evidence") return Value(evidence_);
    if (key == "ruleName") return ruleName_ ? Value(*ruleName_) : Value();
    if (key == "errorType") return Value(static_cast<std::int64_t>(errorType_));
    // The const_cast only lets a const method reuse the lookup; the field is read, never written,
    // through the pointer.
    if (auto* field = const_cast<SyntaxErrorEntry*>(this)->integerField(key)) return Value(*field);
    return LogNode::valueForKey(key);
}

bool SyntaxErrorEntry::setValueForKey(std::string_view key, const Value& value) {
    if (key == "errorType") {
        auto n = value.toInteger();
        if (!n) return false;
        errorType_ = static_cast<SyntaxCheckerErrorType>(*n);
        return true;
    }
    if (auto* field = integerField(key)) {
        auto n = value.toInteger();
        if (!n) return false;
        *field = *n;
        return true;
    }
    // Null clears the rule name and has to be caught before the text branch; reason and evidence
    // have no such case.
    if (key == "ruleName" && value.isNull()) {
        ruleName_.reset();
        return true;
    }
    if (key == "reason" || key == "evidence" || key == "ruleName") {
        auto text = value.toString();
        if (!text) return false;
        // Evidence goes through its setter so that the character limit also holds for writes by
        // key.
        if (key == "reason") reason_ = *text;
        else if (key == "evidence") setEvidence(*text);
        else ruleName_ = *text;
        return true;
    }
    return LogNode::setValueForKey(key, value);
}

}  // namespace pelorin
