#pragma once
// What the user approved on this computer, for the model controller: the
// approval of each hook script and of each project's external server
// address (kept in a HookApprovals map and written to its file at once when
// it changes), and the warnings about hooks and addresses that were not
// approved.
//
// Main thread unless a member says otherwise.
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "model/HookApprovals.h"

namespace pelorin {

class LPHook;
class ModelController;
class LPProject;
class LPUserScript;

class HookApprovalKeeper {
public:
    explicit HookApprovalKeeper(ModelController& controller);
    ~HookApprovalKeeper();
    HookApprovalKeeper(const HookApprovalKeeper&) = delete;
    HookApprovalKeeper& operator=(const HookApprovalKeeper&) = delete;

    // The approval hash of a hook's script text.
    static std::string sha256Hash(const std::optional<std::string>& text);
    // The key a hook's or a build step's script is approved under: its
    // project's identifier and its own (ApprovalKeys::scriptKey). None
    // when either is missing.
    static std::optional<std::string> approvalKey(const LPUserScript* script);

    // Approves the hook's (or build step's) current script for its project.
    void recordApproval(LPUserScript* script);
    // Records an approval hash under its key; written at once when changed.
    void recordApproval(const std::string& key, const std::string& hash);
    void forgetApproval(LPUserScript* script);
    // Any thread.
    HookApprovals::Map approvedHookHashes() const { return approved_.copy(); }
    // Approves the external server address the project uses now (nothing
    // when it uses none).
    void recordExternalServerApproval(LPProject* project);
    // Approves the project's environment variables as they are now.
    void recordEnvironmentVariablesApproval(LPProject* project);

    // Callable from any thread: shows (or, without an application, logs)
    // the warning on the main thread later.
    void warnUserAboutUnapprovedHooks(const std::vector<std::string>& names, LPProject* project);
    // The project's external server address was not approved here, and
    // its use was switched off. Callable from any thread, as above.
    void warnUserAboutUnapprovedExternalServer(const std::string& address, LPProject* project);
    // The project's environment variables (named) came with its
    // configuration file and are not passed to its tools until approved.
    // Callable from any thread, as above.
    void warnUserAboutHeldEnvironmentVariables(const std::vector<std::string>& names, LPProject* project);
    // A step would load the project's code that `text` names, which is not
    // approved here: asks once per run for the same code ("Run" approves
    // `hash` under `key`); without a window the log says so. Callable from
    // any thread, as above.
    void askToRunProjectCode(const std::string& key, const std::string& hash, const std::string& text);

    // In the Application Support folder; an isolated controller's beside
    // its store file.
    std::filesystem::path approvedHooksFilePath();
    // Reads the file; approvals from a build that keyed scripts by their
    // own identifier are bound to their projects once (see
    // bindApprovalsToProjects).
    void readApprovedHookHashes();
    // At quit: writes what a failed write left unsaved (an emptied map too).
    void writeIfChangedSinceRead();

private:
    // Once per store: an approval keyed by a script's identifier alone is
    // bound to the one project of the store holding a script of that
    // identifier, and dropped when none or several do (it cannot be told
    // which of them the user approved it in). The environment variables of
    // the projects already here were in effect before; they stay so.
    void bindApprovalsToProjects();
    void writeApprovedHookHashes();
    void warnUserAboutUnapproved(const std::string& title, const std::string& text, const std::string& isolatedLine);

    ModelController& c_;
    HookApprovals approved_;
    // The held variables already told of (approval key and hash).
    std::mutex heldToldMutex_;
    std::set<std::string> heldTold_;
};

}  // namespace pelorin
