/*
 * Runs the installs of Sass libraries and Foundation as task groups. beginFrameworkGroup() checks
 * the project, registers a group and shows its spinner; an engine then does the work and calls
 * back with a result. Each callback first checks the liveness token and then passes group and
 * result to finishedFrameworkActionFromTaskGroup(), which updates the model, tells the listener
 * and finalizes the group. The engines are made on first use and kept.
 */
#include "pipeline/FrameworkInstalls.h"

#include <optional>

#include "log/FrameworkActionResult.h"
#include "model/Entities.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelController.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/CompilerListener.h"
#include "pipeline/FolderWatch.h"
#include "pipeline/FoundationEngine.h"
#include "pipeline/FrameworkEngine.h"
#include "pipeline/TaskGroupRunner.h"
#include "shared/SpinnerItem.h"

namespace pelorin {

FrameworkInstalls::FrameworkInstalls(ModelController& modelController, FolderWatch& watch,
                                     CompilerListener* const& listener, LivenessToken::Watch alive,
                                     TaskGroupRunner& runner)
    : modelController_(modelController),
      watch_(watch),
      listener_(listener),
      alive_(std::move(alive)),
      runner_(runner) {}

// Defined here, where both engine classes are complete types, as destroying the owned engines
// requires.
FrameworkInstalls::~FrameworkInstalls() = default;

// The FrameworkEngine constructor looks up the libraries and may show an alert, so both wait until
// the engine is first needed. The lookup is not repeated on later calls.
FrameworkEngine& FrameworkInstalls::frameworksEngine() {
    if (!frameworksEngine_)
        frameworksEngine_ = std::make_unique<FrameworkEngine>(BundledTools::enginesFolder());
    return *frameworksEngine_;
}

FoundationEngine& FrameworkInstalls::zurbEngine() {
    if (!zurbEngine_) zurbEngine_ = std::make_unique<FoundationEngine>();
    return *zurbEngine_;
}

// Returns null when the project is null, deleted or without an input path. A group that is
// returned therefore vouches for the project, and the callers rely on this when they dereference
// the project and its root folder. The group is already registered by then, so the caller has to
// see that it reaches finishedFrameworkActionFromTaskGroup().
std::shared_ptr<BuildTaskGroup> FrameworkInstalls::beginFrameworkGroup(BuildTaskGroupType type,
                                                                       LPProject* project) {
    LPProjectRootFolder* root = project && !project->isDeleted() ? project->rootFolder() : nullptr;
    if (!root || !root->inputFullPath()) return nullptr;
    std::shared_ptr<BuildTaskGroup> group = BuildTaskGroup::makeForProject(type, project);
    if (!group) return nullptr;
    runner_.registerTaskGroup(group);
    if (auto item = group->spinnerItem()) {
        item->setMessage(PackageFrameworkActions::frameworkStartMessage(type));
        if (listener_) listener_->pushSpinnerItem(item);
    }
    return group;
}

namespace {

// Shared course of the three Sass library installs. `install` starts the right engine method and
// is called only when there is a group, so it may dereference the project. It runs before this
// function returns, which is why the callers' lambdas can capture by reference.
template <class Install>
bool startSassLibraryInstall(FrameworkInstalls& installs, const LivenessToken::Watch& alive,
                             const std::shared_ptr<BuildTaskGroup>& group, Install install) {
    if (!group) return false;
    install(installs.frameworksEngine(),
            [&installs, alive, group](const std::shared_ptr<FrameworkActionResult>& result) {
                // The copy may end after the FrameworkInstalls object is gone. `installs` is a
                // plain reference, so the token must be tested before it is used; the captured
                // group is kept alive by its shared pointer.
                if (alive) installs.finishedFrameworkActionFromTaskGroup(group, result);
            });
    return true;
}

}  // namespace

bool FrameworkInstalls::bourbonInstallFiles(const std::string& folder, LPProject* project) {
    return startSassLibraryInstall(*this, alive_,
                                   beginFrameworkGroup(BuildTaskGroupType::installBourbon, project),
                                   [&](FrameworkEngine& engine, FrameworkEngine::Finished done) {
                                       engine.installBourbonFiles(folder, *project, std::move(done));
                                   });
}

bool FrameworkInstalls::bittersInstallFiles(const std::string& folder, LPProject* project) {
    return startSassLibraryInstall(*this, alive_,
                                   beginFrameworkGroup(BuildTaskGroupType::installBitters, project),
                                   [&](FrameworkEngine& engine, FrameworkEngine::Finished done) {
                                       engine.installBittersFiles(folder, *project, std::move(done));
                                   });
}

bool FrameworkInstalls::susyInstallFiles(SusyVersion version, const std::string& folder, LPProject* project) {
    return startSassLibraryInstall(*this, alive_,
                                   beginFrameworkGroup(BuildTaskGroupType::installSusy, project),
                                   [&](FrameworkEngine& engine, FrameworkEngine::Finished done) {
                                       engine.installSusyFiles(version, folder, *project, std::move(done));
                                   });
}

bool FrameworkInstalls::zurbInstallFoundation(FoundationInstallType kind, LPProject* project,
                                              bool deleteAllExistingItems) {
    std::shared_ptr<BuildTaskGroup> group =
        beginFrameworkGroup(PackageFrameworkActions::foundationGroupType(kind), project);
    if (!group) return false;
    // The many new files start no builds while the install runs.
    const std::string held = *project->rootFolder()->inputFullPath();
    // The hold has to be in place before the engine starts writing. The path is kept as a copy, so
    // the release in the callback names exactly the folder held here, even if the project's path
    // changes or the project is deleted meanwhile.
    watch_.holdFolderUnwatched(held);
    zurbEngine().installFoundation(
        kind, *project, deleteAllExistingItems, group->launchEnvironment(),
        [this, alive = alive_, group, held](const std::shared_ptr<FrameworkActionResult>& result) {
            // Both the watch and this object are reached through `this`, so nothing is touched
            // once the token has expired. The hold is released before the finishing step, which
            // may start watching the folder again.
            if (alive) {
                watch_.releaseFolderHeldUnwatched(held);
                finishedFrameworkActionFromTaskGroup(group, result);
            }
        });
    return true;
}

void FrameworkInstalls::finishedFrameworkActionFromTaskGroup(
    const std::shared_ptr<BuildTaskGroup>& group, const std::shared_ptr<FrameworkActionResult>& result) {
    if (!group || !result) return;
    const BuildTaskGroupType type = group->groupType();
    // A type and result without end wording leave the group's message and its browser refresh
    // setting as they were.
    if (std::optional<ActionEndWording> end =
            PackageFrameworkActions::frameworkEnd(type, result->resultType())) {
        group->setActivityMessage(end->message);
        if (end->skipBrowserRefresh) group->setSkipBrowserRefresh(true);
    }
    LPProject* project = group->associatedProject();
    // The project was valid at the start but may have been deleted while the install ran. The
    // model refresh and the folder watch are then skipped, while the listener still hears of the
    // result and the group is still finalized.
    const bool usable = project && !project->isDeleted();
    // What the install wrote joins the project's model (before the listener
    // hears of the end, so that what it does waits for this).
    if (usable && result->resultType() != LPCompilerResultType::error)
        modelController_.queue().refreshProjectsOrFrameworks({project});
    // A kind is present only for Foundation group types. Those have their own listener call and,
    // if the project is enabled and the result names a path, get that folder watched; other types
    // go to the general listener call.
    if (std::optional<FoundationInstallType> kind = PackageFrameworkActions::foundationInstallKind(type)) {
        if (listener_) listener_->compilerInstalledZurbFoundation(result, *kind);
        if (!result->associatedProjectFullPath().empty() && usable && project->enabled().value_or(false))
            watch_.watchFolder(result->associatedProjectFullPath());
    } else if (listener_) {
        listener_->compilerPerformedFrameworkAction(result);
    }
    // Closes the group registered in beginFrameworkGroup(), for failed installs as well as
    // successful ones. It comes last, after the group's message and refresh setting are in place
    // and the listener has been told.
    runner_.finalizeTaskGroup(group);
}

}  // namespace pelorin
