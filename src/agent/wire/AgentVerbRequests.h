// Request bodies of the optimise, check, packages and preview verbs.
#pragma once

#include "agent/wire/AgentWorkRequests.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin {

enum class AgentPackageAction { install, forceInstall, uninstall, update, prune };
enum class AgentDependencyList { production, development, optional, bundle };
enum class AgentPreviewAddress { preferred, bonjour, lan, loopback, localhost };

std::string_view rawValue(AgentPackageAction v);
std::string_view rawValue(AgentDependencyList v);
std::string_view rawValue(AgentPreviewAddress v);
std::optional<AgentPackageAction> agentPackageActionFromRaw(std::string_view raw);
std::optional<AgentDependencyList> agentDependencyListFromRaw(std::string_view raw);
std::optional<AgentPreviewAddress> agentPreviewAddressFromRaw(std::string_view raw);

// Optimise images, or check script syntax: the same members.
struct AgentPathsWorkRequest {
    std::vector<std::string> paths;
    bool wait = true;
    std::int64_t settleMilliseconds = AgentWaitDefaults::settleMilliseconds;
    double timeoutSeconds = AgentWaitDefaults::timeoutSeconds;

    AgentPathsWorkRequest() = default;
    explicit AgentPathsWorkRequest(std::vector<std::string> paths, bool wait = true,
                                   std::int64_t settle = AgentWaitDefaults::settleMilliseconds,
                                   double timeout = AgentWaitDefaults::timeoutSeconds);
    bool operator==(const AgentPathsWorkRequest&) const = default;
};

struct AgentOptimizeRequest : AgentPathsWorkRequest {
    using AgentPathsWorkRequest::AgentPathsWorkRequest;
    bool operator==(const AgentOptimizeRequest&) const = default;
};
struct AgentSyntaxCheckRequest : AgentPathsWorkRequest {
    using AgentPathsWorkRequest::AgentPathsWorkRequest;
    bool operator==(const AgentSyntaxCheckRequest&) const = default;
};

struct AgentPackageRequest {
    std::string path;
    AgentPackageAction action = AgentPackageAction::install;
    std::vector<std::string> packages;
    std::optional<std::vector<AgentDependencyList>> install;
    std::optional<std::vector<AgentDependencyList>> saveTo;
    std::optional<bool> exactVersions;
    std::optional<bool> updatePackageLock;
    bool raiseVersionLimits = false;
    // True: approves running the project's npm scripts (those its
    // package.json names now) and runs them; else npm runs none unless they
    // were approved before.
    std::optional<bool> runScripts;
    bool wait = true;
    double timeoutSeconds = AgentWaitDefaults::timeoutSeconds;

    AgentPackageRequest() = default;
    AgentPackageRequest(std::string path, AgentPackageAction action, std::vector<std::string> packages,
                        std::optional<std::vector<AgentDependencyList>> install,
                        std::optional<std::vector<AgentDependencyList>> saveTo, std::optional<bool> exactVersions,
                        std::optional<bool> updatePackageLock, bool raiseVersionLimits = false, bool wait = true,
                        double timeout = AgentWaitDefaults::timeoutSeconds);
    bool operator==(const AgentPackageRequest&) const = default;
};

struct AgentPreviewRequest {
    AgentPreviewAddress address = AgentPreviewAddress::preferred;
    std::optional<std::string> browserBundleID;
    std::optional<std::string> relativePath;
    // A folder in the project to preview: it becomes the project the preview
    // serves, as selecting it in the window does. Without one, the project
    // served stays.
    std::optional<std::string> path;
    bool operator==(const AgentPreviewRequest&) const = default;
};

struct AgentPreviewOutcome {
    std::string url;
    bool operator==(const AgentPreviewOutcome&) const = default;
};

} // namespace pelorin
