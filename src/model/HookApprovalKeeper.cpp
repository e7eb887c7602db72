#include "model/HookApprovalKeeper.h"

#include "shared/LPConstants.h"
#include "model/ProjectConfigFile.h"
#include "model/Entities.h"
#include "model/ExternalServerApproval.h"
#include "model/LPModelController.h"
#include "model/ModelContexts.h"
#include "model/ModelStore.h"

namespace pelorin {

std::string HookApprovalKeeper::sha256Hash(const std::optional<std::string>& text) {
    return HookScript::approvalHash(text);
}

void HookApprovalKeeper::recordApproval(LPHook* hook) {
    if (!hook) return;
    std::optional<std::string> uuid = hook->uuidString();
    if (!uuid) return;
    recordApproval(*uuid, sha256Hash(hook->scriptSourceString()));
}

void HookApprovalKeeper::recordApproval(const std::string& key, const std::string& hash) {
    if (approved_.approve(key, hash)) writeApprovedHookHashes();
}

void HookApprovalKeeper::recordExternalServerApproval(LPProject* project) {
    if (!project) return;
    if (auto entry = ExternalServerApproval::currentApproval(*project)) recordApproval(entry->first, entry->second);
}

void HookApprovalKeeper::forgetApproval(const std::optional<std::string>& hookUUID) {
    if (hookUUID && approved_.forget(*hookUUID)) writeApprovedHookHashes();
}

void HookApprovalKeeper::writeApprovedHookHashes() {
    // At once and atomically: an approval must not depend on a clean quit.
    std::string error;
    if (!approved_.writeToFile(approvedHooksFilePath(), &error))
        c_.log("Failed to write the approved hooks file to disk. " + error);
}

void HookApprovalKeeper::writeIfChangedSinceRead() {
    if (approved_.changedSinceRead()) writeApprovedHookHashes();
}

std::filesystem::path HookApprovalKeeper::approvedHooksFilePath() {
    std::filesystem::path folder =
        c_.isIsolated() ? c_.contexts().modelStore().containingDirectory() : LPConstants::applicationSupportFolder();
    return folder / HookApprovals::fileName;
}

void HookApprovalKeeper::readApprovedHookHashes() { approved_.readFromFile(approvedHooksFilePath()); }

void HookApprovalKeeper::warnUserAboutUnapprovedHooks(const std::vector<std::string>& names, LPProject* project) {
    std::string projectName = project ? project->displayValue().value_or("") : std::string();
    std::string text;
    if (names.size() < 2)
        text = "The Hook named \"" + (names.empty() ? std::string() : names.front()) + "\" in \"" + projectName +
               "\" has been disabled because its source code has changed or you have not previously approved "
               "it on this computer. Verify the Hook is safe, then re-enable it.";
    else
        text = "\"" + projectName +
               "\" contains Hooks that you have not previously approved to run on this computer. These Hooks have "
               "been disabled. Verify that each is safe, then re-enable them.";
    std::string joined;
    for (const std::string& n : names) joined += (joined.empty() ? "" : ", ") + n;
    warnUserAboutUnapproved("Hook Security Warning", text,
                            "Suppressed Hook security warning (isolated controller). Disabled Hooks in \"" +
                                projectName + "\": " + joined);
}

void HookApprovalKeeper::warnUserAboutUnapprovedExternalServer(const std::string& address, LPProject* project) {
    std::string projectName = project ? project->displayValue().value_or("") : std::string();
    std::string text = "The External Server Address \"" + address + "\" in \"" + projectName +
                       "\" is not used because it has changed or you have not previously approved it on this "
                       "computer, so \"Always use external server\" has been switched off. Verify the address is "
                       "safe, then switch it on again.";
    warnUserAboutUnapproved("External Server Security Warning", text,
                            "Suppressed External Server security warning (isolated controller). Switched off the "
                            "External Server Address of \"" +
                                projectName + "\": " + address);
}

void HookApprovalKeeper::warnUserAboutUnapproved(const std::string& title, const std::string& text,
                                                 const std::string& isolatedLine) {
    c_.ref().onMain([title, text, isolatedLine](LPModelController& self) {
        auto bridge = self.appBridge();
        if (!bridge) {
            self.log(isolatedLine);
            return;
        }
        ModelAlert alert;
        alert.messageText = title;
        alert.informativeText = text;
        alert.buttons = {"OK", "Help"};
        alert.activateApplication = true;
        if (bridge->runModalAlert(alert) == kAlertSecondButtonReturn) bridge->openHelpPage(ModelHelpTopic::hooks);
    });
}

}  // namespace pelorin
