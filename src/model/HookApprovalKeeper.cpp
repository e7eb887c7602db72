/*
 * Turns decisions about a project's scripts, server address and environment variables into key and
 * hash pairs, stores them in approved_, and writes the file whenever the map really changed. The
 * key says whose content it is and the hash says which content, so edited content no longer
 * matches its old approval. Reading the file also runs the one-time binding of older entries,
 * which needs an open store and a main context. The warnings build their text on the calling
 * thread and hand copied strings to the main thread, where the presence of an application bridge
 * decides between an alert and a log line.
 */
#include "model/HookApprovalKeeper.h"

#include <algorithm>
#include <map>

#include "model/ApprovalKeys.h"
#include "model/Entities.h"
#include "model/EnvironmentVariableApproval.h"
#include "model/ExternalServerApproval.h"
#include "model/FetchTemplates.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelStore.h"
#include "model/ProjectConfigFile.h"
#include "platform/store/ObjectContext.h"
#include "shared/LPConstants.h"

namespace pelorin {

namespace {

// In the store's metadata once the approvals were bound to projects.
constexpr const char* kBoundToProjectsKey = "approvalsBoundToProjects";

// A hook is itself a user script and knows its project. Any other script is reached through the
// build step that owns it, so a script attached to no step has no project and gives null.
LPProject* projectOf(const LPUserScript* script) {
    if (!script) return nullptr;
    if (script->isKindOf(LPHook::entityName())) return static_cast<const LPHook*>(script)->parentProject();
    LPBuildStep* step = script->parentBuildStep();
    return step ? step->parentProject() : nullptr;
}

}  // namespace

// Publishes the addresses of the map and of this object through ApprovalKeys. They must stay valid
// until the destructor withdraws them, which is one reason the class cannot be copied.
HookApprovalKeeper::HookApprovalKeeper(ModelController& controller) : c_(controller) {
    ApprovalKeys::setInEffect(&approved_);
    ApprovalKeys::setKeeperInEffect(this);
}

// Withdraws both pointers in the reverse order of the constructor. The members are still alive
// here, so neither pointer outlives what it points to.
HookApprovalKeeper::~HookApprovalKeeper() {
    ApprovalKeys::resignKeeperInEffect(this);
    ApprovalKeys::resignInEffect(&approved_);
}

std::string HookApprovalKeeper::sha256Hash(const std::optional<std::string>& text) {
    return HookScript::approvalHash(text);
}

std::optional<std::string> HookApprovalKeeper::approvalKey(const LPUserScript* script) {
    LPProject* project = projectOf(script);
    std::optional<std::string> projectUUID = project ? project->uuid() : std::nullopt;
    std::optional<std::string> uuid = script ? script->uuidString() : std::nullopt;
    // An empty project identifier counts as missing. Otherwise projects without one would share a
    // key, and an approval in one would hold in another.
    if (!projectUUID || projectUUID->empty() || !uuid) return std::nullopt;
    return ApprovalKeys::scriptKey(*projectUUID, *uuid);
}

void HookApprovalKeeper::recordApproval(LPUserScript* script) {
    // A null script gives no key, so the script is dereferenced below only when it exists.
    if (std::optional<std::string> key = approvalKey(script))
        recordApproval(*key, sha256Hash(script->scriptSourceString()));
}

void HookApprovalKeeper::recordApproval(const std::string& key, const std::string& hash) {
    // Approving the same hash again changes nothing and costs no disk write.
    if (approved_.approve(key, hash)) writeApprovedHookHashes();
}

void HookApprovalKeeper::recordExternalServerApproval(LPProject* project) {
    if (!project) return;
    if (auto entry = ExternalServerApproval::currentApproval(*project)) recordApproval(entry->first, entry->second);
}

void HookApprovalKeeper::recordEnvironmentVariablesApproval(LPProject* project) {
    if (!project) return;
    // An empty hash is not recorded here, unlike in the server address case above, where whatever
    // currentApproval returns is stored.
    if (auto entry = EnvironmentVariableApproval::currentApproval(*project); entry && !entry->second.empty())
        recordApproval(entry->first, entry->second);
}

void HookApprovalKeeper::forgetApproval(LPUserScript* script) {
    // The key is worked out from the script's present parents. Call this while the script is still
    // attached to its project: once detached it has no key, and the stored approval stays.
    std::optional<std::string> key = approvalKey(script);
    if (key && approved_.forget(*key)) writeApprovedHookHashes();
}

void HookApprovalKeeper::writeApprovedHookHashes() {
    // At once and atomically: an approval must not depend on a clean quit.
    std::string error;
    // A failed write leaves the map marked as changed, so writeIfChangedSinceRead can try once
    // more at quit.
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

// The result of the read is not needed: a file that cannot be used leaves an empty map. Binding
// comes second because it works on the entries just loaded.
void HookApprovalKeeper::readApprovedHookHashes() {
    approved_.readFromFile(approvedHooksFilePath());
    bindApprovalsToProjects();
}

// Works out the wanted map in `bound`, then applies the difference to approved_, so the file is
// written at most once and not at all when nothing differs.
void HookApprovalKeeper::bindApprovalsToProjects() {
    PersistentStore* store = c_.contexts().openCoordinator();
    ObjectContext* context = c_.contexts().mainContext();
    // Returns without setting the mark, so a later read with the store open still does the
    // binding.
    if (!store || !context) return;
    if (auto it = store->metadata().find(kBoundToProjectsKey);
        it != store->metadata().end() && it->second.toBool().value_or(false))
        return;

    // Which projects hold a script of each identifier.
    std::map<std::string, std::vector<std::string>> holders;
    std::vector<LPProject*> projects;
    for (LPProject* project : FetchTemplates::allProjectsAndFrameworks(*context)) {
        // Such a project cannot own a key, so it neither claims a script nor makes one ambiguous.
        if (!project || project->isDeleted() || !project->uuid() || project->uuid()->empty()) continue;
        projects.push_back(project);
        std::vector<LPUserScript*> scripts;
        for (LPHook* hook : project->hooks()) scripts.push_back(hook);
        for (LPBuildStep* step : project->buildSteps())
            if (step && step->userScript()) scripts.push_back(step->userScript());
        for (LPUserScript* script : scripts) {
            std::optional<std::string> uuid = script ? script->uuidString() : std::nullopt;
            if (!uuid) continue;
            std::vector<std::string>& list = holders[*uuid];
            // Each project is listed once, so the size of the list counts projects and not
            // scripts. Two scripts with the same identifier in one project still leave a single
            // holder.
            if (std::find(list.begin(), list.end(), *project->uuid()) == list.end()) list.push_back(*project->uuid());
        }
    }

    HookApprovals::Map bound;
    std::size_t dropped = 0;
    for (const auto& [key, hash] : approved_.copy()) {
        // Entries already tied to a project pass through unchanged, which also makes it harmless
        // to meet them again if the binding is repeated.
        if (ApprovalKeys::isProjectBound(key)) {
            bound[key] = hash;
            continue;
        }
        auto found = holders.find(key);
        // With "ONLY" held by one project, its hash moves to that project's key. "SHARED" held by
        // two projects and "GONE" held by none are both dropped, which makes the count 2.
        if (found != holders.end() && found->second.size() == 1)
            bound[ApprovalKeys::scriptKey(found->second.front(), key)] = hash;
        else
            ++dropped;
    }
    for (LPProject* project : projects) {
        auto entry = EnvironmentVariableApproval::currentApproval(*project);
        // emplace keeps an entry that came from the file, so a recorded approval of the variables
        // wins over their present state.
        if (entry && !entry->second.empty()) bound.emplace(entry->first, entry->second);
    }
    if (dropped)
        c_.log("Hook approvals are now given for one project each. " + std::to_string(dropped) +
               " earlier approval(s) could not be told apart between projects, or belonged to none still here, "
               "and were not kept: switch such Hooks and Build Step scripts on again in the project you trust.");
    bool changed = false;
    // Walks a copy, because forget removes entries from the real map during the loop. The call
    // stands before `|| changed` so that it runs even when changed is already true.
    for (const auto& [key, hash] : approved_.copy())
        if (!bound.count(key)) changed = approved_.forget(key) || changed;
    for (const auto& [key, hash] : bound) changed = approved_.approve(key, hash) || changed;
    // The file goes before the mark. If the run ends between the two, the store is still unmarked
    // and the next read binds again; the other way round, the old entries would stay unbound.
    if (changed) writeApprovedHookHashes();
    store->setMetadataValue(kBoundToProjectsKey, Value(true));
    c_.contexts().saveDataToDisk();
}

// Zero names and one name share the singular text, with an empty name in the first case. With
// several, the alert leaves the names out and the joined list appears in the log line alone.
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
    // The name is read here and passed on as a string, so the project pointer is not carried over
    // to the main thread.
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

void HookApprovalKeeper::warnUserAboutHeldEnvironmentVariables(const std::vector<std::string>& names,
                                                               LPProject* project) {
    // Told once per run for the same variables: reading the file again
    // (after writing it back, say) tells nothing new.
    if (project) {
        // The hash is part of the remembered text, so changed variables are warned about again.
        // Without a project or a current entry nothing is remembered, and the warning is given
        // each time.
        auto entry = EnvironmentVariableApproval::currentApproval(*project);
        std::lock_guard lock(heldToldMutex_);
        if (entry && !heldTold_.insert(entry->first + "\n" + entry->second).second) return;
    }
    std::string projectName = project ? project->displayValue().value_or("") : std::string();
    std::string joined;
    for (const std::string& n : names) joined += (joined.empty() ? "" : ", ") + n;
    std::string text = "The Environment Variables " + joined + " in \"" + projectName +
                       "\" came with its configuration file and are not passed to the tools it runs, because they "
                       "have changed or you have not previously approved them on this computer. Verify they are "
                       "safe, then approve them in the General pane of the project's settings.";
    warnUserAboutUnapproved("Environment Variables Security Warning", text,
                            "Suppressed Environment Variables security warning (isolated controller). Held the "
                            "Environment Variables of \"" +
                                projectName + "\": " + joined);
}

void HookApprovalKeeper::askToRunProjectCode(const std::string& key, const std::string& hash,
                                             const std::string& text) {
    {
        std::lock_guard lock(heldToldMutex_);
        // Remembered before the user answers: several steps asking at once raise one question, and
        // "Don't Run" is not followed by the same question again in this run. The lock ends with
        // this block, before anything is posted.
        if (!heldTold_.insert(key + "\n" + hash).second) return;
    }
    // Captures copies, since the caller's strings may be gone by the time this runs, and uses the
    // controller it is handed instead of this keeper.
    c_.ref().onMain([key, hash, text](ModelController& self) {
        auto bridge = self.appBridge();
        if (!bridge) {
            self.log("Suppressed project code security warning (isolated controller). " + text);
            return;
        }
        ModelAlert alert;
        alert.messageText = "Project Code Security Warning";
        alert.informativeText = text;
        // The refusal comes first because a bridge without a presenter takes the first button, so
        // an unattended run does not approve anything.
        alert.buttons = {"Don't Run", "Run"};
        alert.activateApplication = true;
        // Records the hash taken when the question was raised. If the code changes while the alert
        // is open, the new content has another hash and stays unapproved.
        if (bridge->runModalAlert(alert) == kAlertSecondButtonReturn)
            self.approvals().recordApproval(key, hash);
    });
}

// The common end of the three warnings. It tells the user and changes no approval; whatever was
// disabled or held back has been dealt with by the caller.
void HookApprovalKeeper::warnUserAboutUnapproved(const std::string& title, const std::string& text,
                                                 const std::string& isolatedLine) {
    c_.ref().onMain([title, text, isolatedLine](ModelController& self) {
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
        if (bridge->runModalAlert(alert) == kAlertSecondButtonReturn)
            bridge->openHelpPage(ModelHelpTopic::hooks);
    });
}

}  // namespace pelorin
