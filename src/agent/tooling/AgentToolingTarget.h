#pragma once
// The value records of the coding-agent tooling: one agent served by the
// installer, and what an install or uninstall did.
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

struct AgentToolingTarget {
    std::string name;         // shown to people ("Claude Code")
    std::string marker;       // home-relative folder that shows the agent is installed
    std::string command;      // the agent's program ("claude"); empty for the shared target
    std::string destination;  // home-relative path of the skill file
    // true: the installer writes the file whole and removes it again;
    // false: it keeps a marked block inside somebody else's file.
    bool ownsFile = true;
    bool operator==(const AgentToolingTarget&) const = default;
};

struct AgentToolingReport {
    // Home-relative destinations written by install, or removed or cleaned
    // by uninstall, in the order handled.
    std::vector<std::string> writtenFiles;
    // Names of the detected agents (install only).
    std::vector<std::string> agentsFound;
    // The client's link, when it is in place after install.
    std::optional<std::string> linkedPath;
    std::optional<std::string> linkFailure;
    // The link uninstall removed.
    std::optional<std::string> unlinkedPath;
    // ".claude/settings.json" when that file was handled.
    std::optional<std::string> sandboxSettingsPath;
    std::optional<std::string> sandboxFailure;
    // Files left alone because they are not what the installer wrote, one
    // sentence each.
    std::vector<std::string> leftAlone;

    bool didAnything() const {
        return !writtenFiles.empty() || linkedPath || unlinkedPath || sandboxSettingsPath;
    }
    bool operator==(const AgentToolingReport&) const = default;
};

}  // namespace pelorin
