#pragma once
// A root of the log: one result of processing a file, of a package or
// framework action, or one application message.
//
// Contract of every kind of root: the producer fills its own fields and sets
// resultType, then hands the entry once to the log, which calls
// finalizeForDisplayInUI() (building the display children, main message as
// the first LogAnchorText child), numbers and time-stamps it, and copies it
// for the agent interface.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "log/LPCompilerResultType.h"
#include "log/LogNode.h"
#include "platform/Value.h"

namespace pelorin {

class LogAnchorEntry;
using LogAnchorEntryPtr = std::shared_ptr<LogAnchorEntry>;

class LogAnchorEntry : public LogNode {
public:
    LogAnchorEntry();
    ~LogAnchorEntry() override;

    // The moment of creation, overwritten with the moment the entry is logged.
    virtual Date timestamp() const { return timestamp_; }
    virtual void setTimestamp(Date timestamp) { timestamp_ = timestamp; }

    // 0 when created; the log assigns 1 to 999 (then 1 again).
    virtual std::int64_t logEntryNumber() const { return logEntryNumber_; }
    virtual void setLogEntryNumber(std::int64_t number) { logEntryNumber_ = number; }

    // A run-wide rising number the log gives each entry it logs (0 before);
    // unlike logEntryNumber it never wraps or restarts, so it orders entries.
    std::uint64_t logSequenceNumber() const { return logSequenceNumber_; }
    void setLogSequenceNumber(std::uint64_t sequence) { logSequenceNumber_ = sequence; }

    // -1 (none) when created. The base stores whatever is set; the result
    // kinds only let it rise.
    virtual LPCompilerResultType resultType() const { return resultType_; }
    virtual void setResultType(LPCompilerResultType type) { resultType_ = type; }

    // The title row's text and the text beside it (the project name).
    virtual std::string anchorRowPrimaryText() const { return {}; }
    virtual std::string anchorRowSecondaryText() const { return {}; }
    virtual std::optional<std::string> anchorRowPrimaryTextTooltip() const { return std::nullopt; }

    // The text of the first child when that child is a LogAnchorText;
    // none otherwise, even when a later child is one.
    virtual std::optional<std::string> associatedAnchorText() const;

    // Optional wording of the system notification announcing the entry.
    virtual std::optional<std::string> uiNotificationTitle() const { return uiNotificationTitle_; }
    virtual void setUiNotificationTitle(std::optional<std::string> title) { uiNotificationTitle_ = std::move(title); }
    virtual std::optional<std::string> uiNotificationMessage() const { return uiNotificationMessage_; }
    virtual void setUiNotificationMessage(std::optional<std::string> message) { uiNotificationMessage_ = std::move(message); }

    // Builds the display children. Called once, by the log only.
    virtual void finalizeForDisplayInUI() {}

    // "resultType", "uiNotificationTitle", "uiNotificationMessage", plus the
    // read-only "timestamp" and "logEntryNumber".
    Value valueForKey(std::string_view key) const override;
    bool setValueForKey(std::string_view key, const Value& value) override;

    // Entries are ordered by logEntryNumber; equality stays identity.
    static bool orderedBefore(const LogAnchorEntry& a, const LogAnchorEntry& b) {
        return a.logEntryNumber() < b.logEntryNumber();
    }

private:
    Date timestamp_;
    std::int64_t logEntryNumber_ = 0;
    std::uint64_t logSequenceNumber_ = 0;
    LPCompilerResultType resultType_ = LPCompilerResultType::none;
    std::optional<std::string> uiNotificationTitle_;
    std::optional<std::string> uiNotificationMessage_;
};

// Severity only rises: `candidate` replaces `stored` when strictly greater.
inline LPCompilerResultType risenResultType(LPCompilerResultType stored, LPCompilerResultType candidate) {
    return candidate > stored ? candidate : stored;
}

}  // namespace pelorin
