#pragma once
// What a reader asks of the agent log ring and what it gets back: entries
// after a cursor, at most `limit` of them, optionally filtered by project and
// severity, with the cursors needed to read on. (Their JSON coding lives with
// the agent interface's wire records.)
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "log/agentlog/AgentLogEntry.h"

namespace pelorin {

struct AgentLogQuery {
    static constexpr std::int64_t kDefaultLimit = 500;
    static constexpr std::int64_t kMinimumLimit = 1;
    static constexpr std::int64_t kMaximumLimit = 5000;

    std::uint64_t since = 0;
    std::int64_t limit = kDefaultLimit;  // always within 1...5000
    std::optional<std::string> projectPath;
    std::optional<AgentLogSeverity> minimumSeverity;

    AgentLogQuery() = default;
    // The limit is clamped to 1...5000.
    AgentLogQuery(std::uint64_t since, std::int64_t limit,
                  std::optional<std::string> projectPath = std::nullopt,
                  std::optional<AgentLogSeverity> minimumSeverity = std::nullopt);

    static std::int64_t clampLimit(std::int64_t limit);

    // Whether the entry passes the filters: its severity is at least
    // `minimumSeverity` (when set) and its project path equals `projectPath`
    // (when set; an entry without a project path never passes then). Paths
    // compare exactly, as the file system does. The cursor plays no part.
    bool matches(const AgentLogEntry& entry) const;

    friend bool operator==(const AgentLogQuery&, const AgentLogQuery&) = default;
};

struct AgentLogPage {
    std::vector<AgentLogEntry> entries;  // ascending cursors
    std::uint64_t nextCursor = 0;
    std::uint64_t oldestAvailableCursor = 0;
    std::uint64_t newestCursor = 0;
    bool truncated = false;

    friend bool operator==(const AgentLogPage&, const AgentLogPage&) = default;
};

}  // namespace pelorin
