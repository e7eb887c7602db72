#pragma once
// Turns one root entry of the log into the agent interface's flat copy of
// it: kind, severity, texts, project and file paths, and a bounded digest of
// its syntax-check findings. Call on the main thread, where the log's objects
// live; it only reads them, takes no lock and cannot fail.
#include <cstddef>

#include "log/agentlog/AgentLogEntry.h"

namespace pelorin {

class LogAnchorEntry;

class AgentLogEntryFactory {
public:
    static constexpr std::size_t kMaximumIssuesPerFile = 100;
    static constexpr std::size_t kMaximumFileReports = 50;

    // The snapshot's cursor is 0; the ring assigns it.
    static AgentLogEntry snapshot(const LogAnchorEntry& entry);

    AgentLogEntryFactory() = delete;
};

}  // namespace pelorin
