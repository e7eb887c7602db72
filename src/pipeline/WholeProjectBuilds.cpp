/*
 * Runs one whole-project build at a time, from start to teardown. start() records the build,
 * writes the marker, stops watching the project folder and hands the first task group to the
 * runner. The runner's hooks later report the outcome and call destroyActiveBuild(), which clears
 * the record, removes the marker and schedules the folder to be watched again. activeBuild_ ties
 * these together: while it is set, another start is refused.
 */
#include "pipeline/WholeProjectBuilds.h"

#include <filesystem>
#include <optional>

#include "indexing/OutputRules.h"
#include "model/BuildFolderName.h"
#include "model/Entities.h"
#include "model/ProjectSettingValues.h"
#include "pipeline/Build.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/Compiler.h"
#include "pipeline/CompilerListener.h"
#include "pipeline/FolderWatch.h"
#include "pipeline/TaskGroupRunner.h"
#include "platform/AtomicFile.h"
#include "platform/BeneathFolder.h"
#include "platform/Dates.h"
#include "platform/MainLoop.h"

namespace pelorin {

namespace fs = std::filesystem;

WholeProjectBuilds::WholeProjectBuilds(FolderWatch& watch, CompilerListener* const& listener,
                                       std::function<void(const std::string&)> console,
                                       LivenessToken::Watch alive, TaskGroupRunner& runner)
    : watch_(watch),
      listener_(listener),
      console_(std::move(console)),
      alive_(std::move(alive)),
      runner_(runner) {
    installBuildHooks();
}

void WholeProjectBuilds::installBuildHooks() {
    TaskGroupRunner::Hooks& hooks = runner_.hooks();
    // Only reports the abort; clearing the active build is left to the two hooks below.
    hooks.buildAborted = [this](TaskGroupParentBuild& parent) {
        if (auto* build = dynamic_cast<Build*>(&parent); build && listener_)
            listener_->compilerDidAbortBuild(*build);
    };
    hooks.buildFinished = [this](TaskGroupParentBuild& parent) {
        auto* build = dynamic_cast<Build*>(&parent);
        if (build && listener_) listener_->compilerFinishedBuild(*build);
        if (build && build->associatedProject() && !build->associatedProject()->isDeleted())
            build->associatedProject()->setLastBuiltDate(dateNow());
        // Comes last, so activeBuild() still returns the build while the listener is told and the
        // date is set.
        destroyActiveBuild();
    };
    hooks.buildEnded = [this](TaskGroupParentBuild&) { destroyActiveBuild(); };
}

bool WholeProjectBuilds::start(const std::shared_ptr<Build>& build) {
    if (activeBuild_ || !build) return false;
    LPProject* project = build->associatedProject();
    LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    std::optional<std::string> rootPath = root ? root->inputFullPath() : std::nullopt;
    LPProjectSettings* settings = project ? project->settings() : nullptr;
    // Every refusal happens before the first side effect, so a refused start leaves no marker,
    // spinner item or unwatched folder behind.
    if (!rootPath || !settings) return false;

    activeBuild_ = build;
    // An empty path turns the marker off. A marker that cannot be written is reported to the
    // console, and the build goes on without it.
    if (!buildMarkerPath_.empty()) {
        std::string error;
        if (!AtomicFile::write(buildMarkerPath_, *rootPath + "\n", &error))
            console_("Build marker: " + error);
    }
    if (listener_) listener_->pushSpinnerItem(build->spinnerItem());
    // The build's own writes start nothing; what they made joins the
    // project once it is watched again, and what the user edits meanwhile
    // is built then.
    watch_.stopWatchingFolders({*rootPath});
    watch_.refreshWhenWatchedAgain(*rootPath);
    watch_.catchUpWhenWatchedAgain(*rootPath);
    if (listener_) listener_->compilerWillBeginBuild(*build);

    std::optional<std::string> folderName = settings->buildFolderName();
    // Only a build folder in use is written to: without one, a folder of
    // that name is the user's.
    if (settings->buildFolderActive().value_or(false) &&
        ProjectSettingValues::gitIgnoreBuildFolder(*settings) &&
        !ProjectSettingValues::cleanBuild(*settings) && folderName && !folderName->empty() &&
        !BuildFolderName::refusal(*folderName)) {
        // Made below the project's folder without following a link.
        if (std::optional<std::string> folder = OutputRules::buildFolderPath(settings, *rootPath)) {
            std::error_code ec;
            // The pattern ignores everything in the folder except the .gitignore itself. The error
            // is not examined, so a failed write does not stop the build.
            BeneathFolder::writeFileBelow(*rootPath, *folder + "/.gitignore", "*\n!.gitignore", true, ec);
        }
    }

    // A build with no task group is torn down at once, yet start() still returns true;
    // activeBuild() may therefore be null already when the caller looks.
    if (std::shared_ptr<BuildTaskGroup> first = build->nextTaskGroupToProcess())
        runner_.beginExecutingTaskGroup(first);
    else
        destroyActiveBuild();
    return true;
}

void WholeProjectBuilds::destroyActiveBuild() {
    // Emptied before anything else, so a repeated call finds no build, returns at the path check
    // below and schedules no second rewatch.
    std::shared_ptr<Build> build = std::move(activeBuild_);
    activeBuild_.reset();
    if (build && !buildMarkerPath_.empty()) {
        std::error_code ignored;
        fs::remove(buildMarkerPath_, ignored);
    }
    LPProject* project = build ? build->associatedProject() : nullptr;
    LPProjectRootFolder* root = project && !project->isDeleted() ? project->rootFolder() : nullptr;
    std::optional<std::string> rootPath = root ? root->inputFullPath() : std::nullopt;
    if (!rootPath) return;
    // A count, not a flag: another build can start and end during the delay. Two overlapping
    // timers take it from 2 to 1 to 0, and isRewatchPending() holds until the last has fired.
    ++rewatchesPending_;
    MainLoop::after(Compiler::rewatchDelayAfterBuild, [alive = alive_, this, path = *rootPath] {
        // Must come before any use of the captured `this`, which may be gone when the timer fires.
        if (!alive) return;
        --rewatchesPending_;
        watch_.watchFolder(path);
    });
}

}  // namespace pelorin
