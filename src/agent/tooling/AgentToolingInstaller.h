#pragma once
// Puts in place, and takes away again, what a coding agent needs to drive
// Pelorin from the user's home folder: a skill file where each known agent
// (and any agent reading the shared ~/.agents folder) looks for skills, the
// link ~/.local/bin/pelorin to the command-line client beside the
// application program, and on request the agent socket in Claude Code's
// sandbox allow-list. Never fails towards its caller: problems end in the
// report. Works on files only; keeps no state.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "agent/tooling/AgentToolingTarget.h"

namespace pelorin {

class AgentToolingInstaller {
  public:
    static constexpr const char* claudeSkillDestination = ".claude/skills/pelorin/SKILL.md";
    static constexpr const char* sharedSkillDestination = ".agents/skills/pelorin/SKILL.md";
    static constexpr const char* claudeSettingsDestination = ".claude/settings.json";
    // Home-relative: the folder of the user's own programs and the link.
    static constexpr const char* linkDirectory = ".local/bin";
    static constexpr const char* linkName = "pelorin";
    // The client's names beside the application program, in order.
    static const std::vector<std::string>& bundledBinaryNames();

    static const std::vector<AgentToolingTarget>& knownTargets();
    static const AgentToolingTarget& sharedTarget();

    // `binaryPath`: the client to link (see bundledBinaryPath); `socketPath`:
    // the agent socket, AgentSocketPath::standard() when empty.
    AgentToolingInstaller(std::filesystem::path homeDirectory, std::optional<std::string> binaryPath,
                          bool linksBinary, std::vector<AgentToolingTarget> targets = knownTargets(),
                          std::string socketPath = {});

    // The targets whose marker folder exists (a plain file does not count).
    std::vector<AgentToolingTarget> detectedAgents() const;
    AgentToolingReport install(bool allowingClaudeSandbox) const;
    // Removes the skill files that are still what install wrote, the marked
    // blocks, the socket from Claude Code's allow-list, and the link when it
    // still points at this client. Anything else stays, named in leftAlone.
    AgentToolingReport uninstall() const;
    // At launch: when the user has a link at ~/.local/bin/pelorin, points it
    // at this client. True when the link is in place afterwards.
    bool refreshExistingInstall() const;

    std::filesystem::path linkPath() const;
    // The client path written into the skill files.
    std::string clientPathForSkill() const;

    // The client beside the program at `executable` ("pelorin-cli", then
    // "pelorin"), executable and not the program itself.
    static std::optional<std::string> bundledBinaryPath(const std::filesystem::path& executable);
    // The running program's client.
    static std::optional<std::string> bundledBinaryPath();

    // Replaces (or appends, or with an empty block removes) the marked block
    // in a text.
    static std::string replacingMarkedBlock(std::string_view text, std::string_view block);
    // The settings edits: true when the file was rewritten. Throw
    // AgentToolingError when the file's content is not what they expect (the
    // file is then untouched), std::runtime_error for file-system failures.
    static bool allowSocket(const std::string& socketPath, const std::filesystem::path& settingsFile);
    static bool revokeSocket(const std::string& socketPath, const std::filesystem::path& settingsFile);

  private:
    struct LinkResult {
        std::optional<std::string> path;
        std::optional<std::string> failure;
    };
    bool write(const AgentToolingTarget& target) const;
    LinkResult linkBinary() const;

    std::filesystem::path home_;
    std::optional<std::string> binaryPath_;
    bool linksBinary_;
    std::vector<AgentToolingTarget> targets_;
    std::string socketPath_;
};

}  // namespace pelorin
