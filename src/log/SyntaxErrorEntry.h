#pragma once
// One issue of a tested file: a child of a SyntaxFileSummaryEntry, or of a
// root directly when the root took over its only summary's rows.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "log/LogNode.h"

namespace pelorin {

// An ordinary issue, or one at which the checker stopped (any number but 0
// reads as the latter). Only `ordinary` is produced here.
enum class SyntaxCheckerErrorType : std::int64_t { ordinary = 0, checkerStopped = 1 };

class SyntaxErrorEntry : public LogNode {
public:
    // Evidence longer than this many characters is cut on assignment.
    static constexpr std::size_t kMaximumEvidenceCharacters = 1000;

    SyntaxErrorEntry() = default;
    static std::shared_ptr<SyntaxErrorEntry> create() { return makeLogNode<SyntaxErrorEntry>(); }

    SyntaxCheckerErrorType errorType() const { return errorType_; }
    void setErrorType(SyntaxCheckerErrorType type) { errorType_ = type; }

    const std::string& reason() const { return reason_; }
    void setReason(std::string reason) { reason_ = std::move(reason); }

    // Stores at most the first 1,000 characters (grapheme clusters).
    const std::string& evidence() const { return evidence_; }
    void setEvidence(std::string_view evidence);

    const std::optional<std::string>& ruleName() const { return ruleName_; }
    void setRuleName(std::optional<std::string> name) { ruleName_ = std::move(name); }

    std::int64_t adjustedCharacterNumber() const { return adjustedCharacterNumber_; }
    void setAdjustedCharacterNumber(std::int64_t n) { adjustedCharacterNumber_ = n; }
    std::int64_t adjustedLineNumber() const { return adjustedLineNumber_; }
    void setAdjustedLineNumber(std::int64_t n) { adjustedLineNumber_ = n; }
    void setRawErrorNumber(std::int64_t n) { rawErrorNumber_ = n; }
    void setRawLineNumber(std::int64_t n) { rawLineNumber_ = n; }
    void setRawCharacterNumber(std::int64_t n) { rawCharacterNumber_ = n; }

    Value valueForKey(std::string_view key) const override;
    bool setValueForKey(std::string_view key, const Value& value) override;

private:
    std::int64_t* integerField(std::string_view key);

    SyntaxCheckerErrorType errorType_ = SyntaxCheckerErrorType::ordinary;
    std::string reason_ = "Unknown Error";
    std::string evidence_ = "[Source Code Unavailable]";
    std::optional<std::string> ruleName_;
    std::int64_t adjustedCharacterNumber_ = 0;
    std::int64_t adjustedLineNumber_ = 0;
    std::int64_t rawErrorNumber_ = 0;
    std::int64_t rawLineNumber_ = 0;
    std::int64_t rawCharacterNumber_ = 0;
};

}  // namespace pelorin
