// The summary of what the agent log recorded while a command worked.
#pragma once

#include "log/agentlog/AgentLogQuery.h"
#include "log/agentlog/AgentLogRing.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pelorin {

struct AgentWorkReport {
    std::uint64_t cursorBefore = 0;
    std::uint64_t cursorAfter = 0;
    std::vector<std::string> requestedPaths;
    std::vector<std::string> compiledPaths;
    std::int64_t compiledFileCount = 0;
    std::vector<AgentLogEntry> problems;
    std::int64_t errorCount = 0;
    std::int64_t warningCount = 0;
    bool problemsTruncated = false;
    bool logTruncated = false;
    bool timedOut = false;
    bool operator==(const AgentWorkReport&) const = default;
};

struct AgentWorkReportBuilder {
    static constexpr std::size_t maximumListedProblems = 200;
    static constexpr std::size_t maximumListedCompiledPaths = 200;

    // A pure function of its arguments; reads only the page's entries,
    // nextCursor and truncated.
    static AgentWorkReport report(const AgentLogPage& page, std::uint64_t cursorBefore,
                                  std::vector<std::string> requestedPaths, bool timedOut);
    // The report step of a command: one page of up to 5000 entries after the
    // cursor noted before the work, from any project, summarised.
    static AgentWorkReport report(const AgentLogRing& ring, std::uint64_t cursorBefore,
                                  std::vector<std::string> requestedPaths, bool timedOut);
};

} // namespace pelorin
