#pragma once
// What the user approved on this computer, for the model controller: the
// approval of each hook script and of each project's external server
// address (kept in a HookApprovals map and written to its file at once when
// it changes), and the warnings about hooks and addresses that were not
// approved.
//
// Main thread unless a member says otherwise.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/HookApprovals.h"

namespace pelorin {

class LPHook;
class LPModelController;
class LPProject;

class HookApprovalKeeper {
public:
    explicit HookApprovalKeeper(LPModelController& controller) : c_(controller) {}

    // The approval hash of a hook's script text.
    static std::string sha256Hash(const std::optional<std::string>& text);

    // Approves the hook's current script.
    void recordApproval(LPHook* hook);
    // Records an approval hash under its key; written at once when changed.
    void recordApproval(const std::string& key, const std::string& hash);
    void forgetApproval(const std::optional<std::string>& hookUUID);
    // Any thread.
    HookApprovals::Map approvedHookHashes() const { return approved_.copy(); }
    // Approves the external server address the project uses now (nothing
    // when it uses none).
    void recordExternalServerApproval(LPProject* project);

    // Callable from any thread: shows (or, without an application, logs)
    // the warning on the main thread later.
    void warnUserAboutUnapprovedHooks(const std::vector<std::string>& names, LPProject* project);
    // The project's external server address was not approved here, and
    // its use was switched off. Callable from any thread, as above.
    void warnUserAboutUnapprovedExternalServer(const std::string& address, LPProject* project);

    // In the Application Support folder; an isolated controller's beside
    // its store file.
    std::filesystem::path approvedHooksFilePath();
    void readApprovedHookHashes();
    // At quit: writes what a failed write left unsaved (an emptied map too).
    void writeIfChangedSinceRead();

private:
    void writeApprovedHookHashes();
    void warnUserAboutUnapproved(const std::string& title, const std::string& text, const std::string& isolatedLine);

    LPModelController& c_;
    HookApprovals approved_;
};

}  // namespace pelorin
