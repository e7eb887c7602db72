#include "packages/PackageActionRunner.h"

#include "log/PackageActionResult.h"
#include "model/Entities.h"
#include "packages/NPMActionQueue.h"
#include "packages/NpmEngine.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/Compiler.h"
#include "pipeline/CompilerListener.h"
#include "pipeline/PackageFrameworkActions.h"
#include "pipeline/TaskGroupRunner.h"
#include "platform/NotificationCenter.h"
#include "platform/store/ObjectContext.h"
#include "shared/SpinnerItem.h"

namespace pelorin {

struct PackageActionRunner::Run {
    PackageAction action;
    std::shared_ptr<BuildTaskGroup> group;
    std::shared_ptr<PackageActionResult> result;
    std::optional<std::string> rootPath;
    ObjectContext* context = nullptr;
    ObjectID projectID{};
};

namespace {

Task<void> runAction(LivenessToken::Watch alive, std::string key, PackageAction action,
                     std::map<std::string, std::string> environment, std::string npmPath,
                     std::function<void(NPMActionOutcome)> done) {
    std::function<Task<NPMActionOutcome>()> operation = [action, environment, npmPath] {
        return NpmEngine::performAction(action, environment, npmPath);
    };
    auto queued = NPMActionQueue::shared().enqueue<NPMActionOutcome>(key, operation);
    NPMActionOutcome outcome = co_await queued;
    if (alive) done(std::move(outcome));
}

}  // namespace

PackageActionRunner::PackageActionRunner(Compiler& compiler, Hooks hooks)
    : compiler_(compiler), hooks_(std::move(hooks)) {}

PackageActionRunner::~PackageActionRunner() { alive_.end(); }

void PackageActionRunner::performPackageAction(const PackageAction& action, LPProject* project) {
    if (PackageFrameworkActions::isNoOp(action.actionType, action.packageEndpoints)) return;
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
    if (run->rootPath && unwatchedRoots_[*run->rootPath]++ == 0) {
        compiler_.holdFolderUnwatched(*run->rootPath);
        // What npm writes (the lock file, node_modules) joins the project
        // when its folder is watched again.
        compiler_.refreshWhenWatchedAgain(*run->rootPath);
    }

    run->result = PackageActionResult::create(run->rootPath.value_or(""),
                                              project->displayValue().value_or("Unknown Project"));

    const std::string npmPath = hooks_.npmPath ? hooks_.npmPath() : NpmEngine::pathToNPMCLI();
    auto task = runAction(alive_.watch(), PackageFrameworkActions::packageQueueKey(project), action,
                          group->launchEnvironment(), npmPath,
                          [alive = alive_.watch(), this, run](const NPMActionOutcome& outcome) {
                              if (!alive) return;
                              NpmEngine::apply(outcome, *run->result, run->action.actionType);
                              finishedPackageAction(run);
                          });
    task.detach();
}

void PackageActionRunner::finishedPackageAction(const std::shared_ptr<Run>& run) {
    BuildTaskGroup& group = *run->group;
    const ActionEndWording end = PackageFrameworkActions::packageEnd(group.groupType(), run->result->resultType());
    group.setActivityMessage(end.message);
    group.setSkipBrowserRefresh(end.skipBrowserRefresh);
    group.setUserNotificationResultType(run->result->resultType());
    group.setUserNotificationTitle(run->result->uiNotificationTitle().value_or(""));
    group.setUserNotificationSubtitle(run->result->uiNotificationMessage().value_or(""));

    if (hooks_.performedPackageAction) hooks_.performedPackageAction(run->result);

    if (run->rootPath && --unwatchedRoots_[*run->rootPath] == 0) {
        unwatchedRoots_.erase(*run->rootPath);
        compiler_.releaseFolderHeldUnwatched(*run->rootPath);
        // The project may have been removed or disabled meanwhile.
        auto* project = run->context ? run->context->objectWithID<LPProject>(run->projectID) : nullptr;
        if (project && !project->isDeleted() && project->enabled().value_or(false))
            compiler_.watchFolder(*run->rootPath);
    }
    compiler_.taskGroupRunner().finalizeTaskGroup(run->group);
    NotificationCenter::defaultCenter().post(didPerformPackageActionNotification, this,
                                             {{"result", run->result},
                                              {"resultType", run->result->resultType()},
                                              {"actionType", run->action.actionType},
                                              {"projectRootPath", run->rootPath.value_or("")}});
}

}  // namespace pelorin
