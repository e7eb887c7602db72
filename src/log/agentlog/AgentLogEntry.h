#pragma once
// The agent interface's flat copy of one root entry of the log, with the
// syntax-check findings attached to it. Plain values: copying one never
// touches the log's own objects, so they may cross threads freely.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Value.h"

namespace pelorin {

// Ordered by declaration: success < warning < error.
enum class AgentLogSeverity { success, warning, error };

enum class AgentLogEntryKind { fileProcessed, appMessage, packageAction, frameworkAction, other };

inline constexpr std::array<AgentLogSeverity, 3> kAllAgentLogSeverities{
    AgentLogSeverity::success, AgentLogSeverity::warning, AgentLogSeverity::error};
inline constexpr std::array<AgentLogEntryKind, 5> kAllAgentLogEntryKinds{
    AgentLogEntryKind::fileProcessed, AgentLogEntryKind::appMessage,
    AgentLogEntryKind::packageAction, AgentLogEntryKind::frameworkAction,
    AgentLogEntryKind::other};

// Raw (wire) values: "success", "warning", "error" and "fileProcessed",
// "appMessage", "packageAction", "frameworkAction", "other".
std::string_view rawValue(AgentLogSeverity severity);
std::string_view rawValue(AgentLogEntryKind kind);
// Only the exact raw values are accepted.
std::optional<AgentLogSeverity> agentLogSeverityFromRaw(std::string_view raw);
std::optional<AgentLogEntryKind> agentLogEntryKindFromRaw(std::string_view raw);

// One finding of a syntax check.
struct AgentSyntaxIssue {
    std::string reason;
    std::int64_t line = 0;    // as adjusted for display
    std::int64_t column = 0;  // as adjusted for display
    std::string evidence;
    std::optional<std::string> ruleName;
    bool isStoppingError = false;

    friend bool operator==(const AgentSyntaxIssue&, const AgentSyntaxIssue&) = default;
};

// The findings of one checked file.
struct AgentSyntaxFileReport {
    std::string path;  // empty when the entry names none
    std::int64_t lineCount = 0;
    bool presentsIssues = true;
    std::vector<AgentSyntaxIssue> issues;  // at most the first 100, in log order
    std::int64_t totalIssueCount = 0;      // all findings, also those not listed

    friend bool operator==(const AgentSyntaxFileReport&, const AgentSyntaxFileReport&) = default;
};

// One root entry of the log.
struct AgentLogEntry {
    std::uint64_t cursor = 0;  // 0 until the ring stores the record
    Date timestamp;
    AgentLogEntryKind kind = AgentLogEntryKind::other;
    AgentLogSeverity severity = AgentLogSeverity::success;
    std::string title;
    std::string message;
    std::string projectName;
    std::optional<std::string> projectPath;
    std::optional<std::string> inputPath;
    std::optional<std::string> outputPath;
    std::vector<AgentSyntaxFileReport> syntaxReports;
    std::int64_t totalSyntaxIssueCount = 0;

    friend bool operator==(const AgentLogEntry&, const AgentLogEntry&) = default;
};

}  // namespace pelorin
