/*
 * Builds log queries with the limit forced into range and tests single entries against the
 * optional filters; page() clamps the limit again, since the public field can be assigned after
 * construction.
 */
#include "log/agentlog/AgentLogQuery.h"

#include <algorithm>

namespace pelorin {

AgentLogQuery::AgentLogQuery(std::uint64_t since, std::int64_t limit,
                             std::optional<std::string> projectPath,
                             std::optional<AgentLogSeverity> minimumSeverity)
    : since(since),
      limit(clampLimit(limit)),
      projectPath(std::move(projectPath)),
      minimumSeverity(minimumSeverity) {}

std::int64_t AgentLogQuery::clampLimit(std::int64_t limit) {
    return std::clamp(limit, kMinimumLimit, kMaximumLimit);
}

bool AgentLogQuery::matches(const AgentLogEntry& entry) const {
    if (minimumSeverity && entry.severity < *minimumSeverity) return false;
    if (projectPath) {
        // A missing path fails first, so the dereference needs a value.
        if (!entry.projectPath || *entry.projectPath != *projectPath) return false;
    }
    return true;
}

}  // namespace pelorin
