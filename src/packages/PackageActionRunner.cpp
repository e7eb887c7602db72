/*
 * Carries one npm action from request to notification. The start settles the question of scripts,
 * registers a task group, stops watching the project folder and queues npm; the completion
 * callback fills the log entry and undoes those steps in turn. A shared Run record links the two
 * halves, and a count per root folder lets overlapping actions share one pause in watching. The
 * liveness token keeps a late completion from touching a destroyed runner.
 */
#include "packages/PackageActionRunner.h"

#include <iostream>

#include "log/PackageActionResult.h"
#include "model/Entities.h"
#include "model/HookApprovalKeeper.h"
#include "model/ModelController.h"
#include "packages/NPMActionQueue.h"
#include "packages/NpmScriptApproval.h"
#include "packages/NpmTool.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/Compiler.h"
#include "pipeline/CompilerListener.h"
#include "pipeline/PackageFrameworkActions.h"
#include "pipeline/TaskGroupRunner.h"
#include "platform/AlertService.h"
#include "platform/NotificationCenter.h"
#include "platform/store/ObjectContext.h"
#include "shared/SpinnerItem.h"

namespace pelorin {

// What the end of an action needs from its start, kept alive by the completion callback. It holds
// the project's context and ID instead of a pointer, since the project may be deleted while npm
// runs.
struct PackageActionRunner::Run {
    PackageAction action;
    std::shared_ptr<BuildTaskGroup> group;
    std::shared_ptr<PackageActionResult> result;
    std::optional<std::string> rootPath;
    ObjectContext* context = nullptr;
    ObjectID projectID{};
};

namespace {

// The parameters are taken by value so that the coroutine's frame owns them while it is suspended,
// after the caller's variables are gone.
Task<void> runAction(LivenessToken::Watch alive, std::string key, PackageAction action,
                     std::map<std::string, std::string> environment, std::string npmPath,
                     std::function<void(NPMActionOutcome)> done) {
    std::function<Task<NPMActionOutcome>()> operation = [action, environment, npmPath] {
        return NpmTool::performAction(action, environment, npmPath);
    };
    auto queued = NPMActionQueue::shared().enqueue<NPMActionOutcome>(key, operation);
    NPMActionOutcome outcome = co_await queued;
    // The runner may have been destroyed during the wait; the outcome is then dropped without
    // calling back.
    if (alive) done(std::move(outcome));
}

}  // namespace

PackageActionRunner::PackageActionRunner(Compiler& compiler, Hooks hooks)
    : compiler_(compiler), hooks_(std::move(hooks)) {}

// Ending the token makes the watches held by pending actions test false, so their callbacks return
// before using this object.
PackageActionRunner::~PackageActionRunner() { alive_.end(); }

void PackageActionRunner::performPackageAction(const PackageAction& requested, LPProject* project) {
    if (PackageFrameworkActions::isNoOp(requested.actionType, requested.packageEndpoints)) return;
    if (!project) return;
    PackageAction action = requested;
    // This may show an alert and replace the project pointer, so it comes before anything is
    // registered or held; returning here leaves nothing to undo. The copy of the action receives
    // the decision on scripts.
    if (!decideOnScripts(action, project)) return;
    auto group = BuildTaskGroup::makeForProject(PackageFrameworkActions::groupType(action.actionType), project);
    if (!group) return;

    auto run = std::make_shared<Run>(Run{action, group, nullptr, std::nullopt, nullptr, {}});
    run->context = project->context();
    run->projectID = project->objectID();
    LPProjectRootFolder* root = project->rootFolder();
    run->rootPath = root ? root->inputFullPath() : std::nullopt;

    compiler_.taskGroupRunner().registerTaskGroup(group);
    group->setActivityMessage(PackageFrameworkActions::startMessage(action.actionType, action.packageEndpoints));
    if (CompilerListener* listener = compiler_.listener()) listener->pushSpinnerItem(group->spinnerItem());
    // Only the step from 0 to 1 pauses the watching. With two overlapping actions the count goes
    // 1, 2, 1, 0, and the folder is released at the final 0.
    if (run->rootPath && unwatchedRoots_[*run->rootPath]++ == 0) {
        compiler_.holdFolderUnwatched(*run->rootPath);
        // What npm writes (the lock file, node_modules) joins the project
        // when its folder is watched again.
        compiler_.refreshWhenWatchedAgain(*run->rootPath);
    }

    run->result = PackageActionResult::create(run->rootPath.value_or(""),
                                              project->displayValue().value_or("Unknown Project"));

    const std::string npmPath = hooks_.npmPath ? hooks_.npmPath() : NpmTool::pathToNPMCLI();
    // Actions with the same key wait for each other in the queue, but each has already registered
    // its group and counted its folder by now.
    auto task = runAction(alive_.watch(), PackageFrameworkActions::packageQueueKey(project), action,
                          group->launchEnvironment(), npmPath,
                          [alive = alive_.watch(), this, run](const NPMActionOutcome& outcome) {
                              if (!alive) return;
                              NpmTool::apply(outcome, *run->result, run->action.actionType);
                              finishedPackageAction(run);
                          });
    task.detach();
}

// False means only that the project is gone. A refusal still returns true, and npm then runs with
// scripts off.
bool PackageActionRunner::decideOnScripts(PackageAction& action, LPProject*& project) {
    HookApprovalKeeper& approvals = compiler_.modelController().approvals();
    const std::string root =
        action.projectRootPath.empty() ? action.workingDirectory : action.projectRootPath;
    const std::vector<NpmScriptApproval::PackageScripts> scripts =
        NpmScriptApproval::scriptsToRun(action.workingDirectory, root);
    const auto entry = NpmScriptApproval::currentApproval(*project, scripts);
    // Recording comes before the check below, which reads the approved hashes, so an approval
    // given with the action can count at once and no question is asked.
    if (action.approveScripts && entry) approvals.recordApproval(entry->first, entry->second);
    action.runScripts = NpmScriptApproval::isApproved(*project, scripts, approvals.approvedHookHashes());
    if (action.runScripts || scripts.empty() || !entry) return true;

    // The window asks (a nested event loop meanwhile: the project is looked
    // up again); without one, npm runs without scripts.
    ObjectContext* context = project->context();
    // Taken before the alert, because the project pointer may no longer be valid once the nested
    // event loop has run.
    const ObjectID id = project->objectID();
    AlertRequest alert;
    alert.messageText = "npm Scripts Security Warning";
    alert.informativeText =
        NpmScriptApproval::alertText(project->displayValue().value_or("Unknown Project"), scripts);
    // The order matters: the test below takes the second button as consent, and any other answer
    // leaves scripts off.
    alert.buttons = {"Don't Run Scripts", "Run Scripts"};
    alert.activateApplication = true;
    // Without a window, among the application's other console lines.
    alert.headlessLog = [](const std::string& line) { std::cout << line << std::endl; };
    const bool run = AlertService::run(alert) == kAlertSecondButtonReturn;
    project = context ? context->objectWithID<LPProject>(id) : nullptr;
    if (!project || project->isDeleted()) return false;
    if (run) {
        // The entry was computed before the question, so the approval covers the scripts that were
        // listed in the alert, not ones added while it was open.
        approvals.recordApproval(entry->first, entry->second);
        action.runScripts = true;
    }
    return true;
}

void PackageActionRunner::finishedPackageAction(const std::shared_ptr<Run>& run) {
    BuildTaskGroup& group = *run->group;
    const ActionEndWording end = PackageFrameworkActions::packageEnd(group.groupType(), run->result->resultType());
    // The message, refresh flag and notification texts are set on the group before it is finalized
    // further down.
    group.setActivityMessage(end.message);
    group.setSkipBrowserRefresh(end.skipBrowserRefresh);
    group.setUserNotificationResultType(run->result->resultType());
    group.setUserNotificationTitle(run->result->uiNotificationTitle().value_or(""));
    group.setUserNotificationSubtitle(run->result->uiNotificationMessage().value_or(""));

    if (hooks_.performedPackageAction) hooks_.performedPackageAction(run->result);

    // The path stored at the start is used, not the project's current one, so the count that was
    // raised is the one lowered even if the project's folder changed meanwhile.
    if (run->rootPath && --unwatchedRoots_[*run->rootPath] == 0) {
        unwatchedRoots_.erase(*run->rootPath);
        compiler_.releaseFolderHeldUnwatched(*run->rootPath);
        // The project may have been removed or disabled meanwhile.
        auto* project = run->context ? run->context->objectWithID<LPProject>(run->projectID) : nullptr;
        if (project && !project->isDeleted() && project->enabled().value_or(false))
            compiler_.watchFolder(*run->rootPath);
    }
    // Runs for actions without a root folder too, since their group was registered all the same.
    compiler_.taskGroupRunner().finalizeTaskGroup(run->group);
    NotificationCenter::defaultCenter().post(didPerformPackageActionNotification, this,
                                             {{"result", run->result},
                                              {"resultType", run->result->resultType()},
                                              {"actionType", run->action.actionType},
                                              {"projectRootPath", run->rootPath.value_or("")}});
}

}  // namespace pelorin
