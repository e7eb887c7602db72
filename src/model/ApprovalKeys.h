#pragma once
// The keys of what the user approved on this computer (HookApprovals):
// each names the project it was approved for, so that a second clone
// carrying the same hook identifier, script text or variables is asked
// about again. A hook's or a build step's script is kept under scriptKey,
// a project's external server address under ExternalServerApproval's key,
// its environment variables under EnvironmentVariableApproval's, running
// its npm scripts under "npmScripts:" and its identifier (the packages'
// NpmScriptApproval), running its own code (configuration files that tools
// load) under "projectCode:" and its identifier (the pipeline's
// ProjectCodeApproval). Older builds keyed a script by the script's
// identifier alone.
//
// Also the approvals that the tools this process starts go by: those of
// the model controller made last, while it lives.
#include <optional>
#include <string>

#include "model/HookApprovals.h"

namespace pelorin {

class HookApprovalKeeper;

class ApprovalKeys {
public:
    // "script:", the project's identifier, ":" and the script's.
    static std::string scriptKey(const std::string& projectUUID, const std::string& scriptUUID);
    // The approval hash of the script for the project, if any.
    static std::optional<std::string> scriptApproval(const HookApprovals::Map& approved,
                                                     const std::string& projectUUID, const std::string& scriptUUID);
    // Whether a key names the project it belongs to.
    static bool isProjectBound(const std::string& key);

    // Any thread.
    static void setInEffect(const HookApprovals* approvals);
    static void resignInEffect(const HookApprovals* approvals);
    // A copy; empty while no controller lives.
    static HookApprovals::Map inEffect();

    // Main thread: asks the user (through the keeper of the approvals in
    // effect) whether to run the project's code that `text` names, and
    // approves `hash` under `key` when they say so. Nothing while no
    // controller lives.
    static void setKeeperInEffect(HookApprovalKeeper* keeper);
    static void resignKeeperInEffect(HookApprovalKeeper* keeper);
    static void askToRunProjectCode(const std::string& key, const std::string& hash, const std::string& text);
};

}  // namespace pelorin
