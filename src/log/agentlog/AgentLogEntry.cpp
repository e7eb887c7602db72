/*
 * Converts the two log enumerations to and from their raw text. Parsing searches the kAll arrays
 * with rawValue, so the switches are the one place where the texts are spelled.
 */
#include "log/agentlog/AgentLogEntry.h"

namespace pelorin {

std::string_view rawValue(AgentLogSeverity severity) {
    switch (severity) {
    case AgentLogSeverity::success: return "success";
    case AgentLogSeverity::warning: return "warning";
    case AgentLogSeverity::error: return "error";
    }
    // Reached only by a value outside the enumerators.
    return "success";
}

std::string_view rawValue(AgentLogEntryKind kind) {
    switch (kind) {
    case AgentLogEntryKind::fileProcessed: return "fileProcessed";
    case AgentLogEntryKind::appMessage: return "appMessage";
    case AgentLogEntryKind::packageAction: return "packageAction";
    case AgentLogEntryKind::frameworkAction: return "frameworkAction";
    case AgentLogEntryKind::other: return "other";
    }
    return "other";
}

// The match is exact and case-sensitive. A new enumerator needs both a switch case and an array
// element, or its text will not parse back to it.
std::optional<AgentLogSeverity> agentLogSeverityFromRaw(std::string_view raw) {
    for (auto severity : kAllAgentLogSeverities) {
        if (rawValue(severity) == raw) return severity;
    }
    return std::nullopt;
}

std::optional<AgentLogEntryKind> agentLogEntryKindFromRaw(std::string_view raw) {
    for (auto kind : kAllAgentLogEntryKinds) {
        if (rawValue(kind) == raw) return kind;
    }
    return std::nullopt;
}

}  // namespace pelorin
