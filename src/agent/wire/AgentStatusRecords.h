// What the application is doing, and the summary of one project.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

struct AgentProjectSummary {
    std::string path;
    std::string name;
    bool isFramework = false;
    bool isEnabled = false;
    bool usesBuildFolder = false;
    std::optional<std::string> buildFolderName;
    std::optional<std::string> group;
    bool operator==(const AgentProjectSummary&) const = default;
};

using AgentProjectSummaryList = std::vector<AgentProjectSummary>;

struct AgentActiveBuild {
    // The build's UUID in its 36-character form, upper-case.
    std::string identifier;
    std::string projectPath;
    std::string projectName;
    std::int64_t itemsTotal = 0;
    std::int64_t itemsCompleted = 0;
    bool operator==(const AgentActiveBuild&) const = default;
};

struct AgentStatus {
    bool isIndexing = false;
    bool isCompiling = false;
    bool isFileWatchingPaused = false;
    std::optional<AgentActiveBuild> activeBuild;
    std::int64_t projectCount = 0;
    std::int64_t frameworkCount = 0;
    std::uint64_t logCursor = 0;
    // The parts of the build tools' confinement this machine's kernel does
    // not give ("network", "path sockets", ...); absent when it gives all.
    std::optional<std::vector<std::string>> toolsNotKeptFrom;
    bool operator==(const AgentStatus&) const = default;
};

// Upper-cases a UUID text in the 8-4-4-4-12 form; nothing for any other text.
std::optional<std::string> agentCanonicalUuid(const std::string& text);

} // namespace pelorin
