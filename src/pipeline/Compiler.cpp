/*
 * Creates the parts of the build pipeline, ties them together and hands most public calls straight
 * to the part that does the work. The logic kept here is what spans several parts: cleaning up
 * after a removed or disabled project, passing the runner's reports on, and deciding when built
 * stylesheets reach the browsers. During a group, the builtOutput hook may send stylesheets early
 * and hold the group's remaining files; at its end, refreshBrowsersAfter sends what is left. The
 * group itself records which outputs went early, and both steps read that record. Construction and
 * teardown both depend on order, since the parts refer to one another and the callbacks refer to
 * this object.
 */
#include "pipeline/Compiler.h"

#include <algorithm>
#include <iostream>

#include "log/StandardResult.h"
#include "model/Entities.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "pipeline/Build.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/ChangedFileBuilds.h"
#include "pipeline/CompilerListener.h"
#include "pipeline/FolderWatch.h"
#include "pipeline/FrameworkInstalls.h"
#include "pipeline/NodeWorkerPool.h"
#include "pipeline/SassCompilerHost.h"
#include "pipeline/TaskGroupExecution.h"
#include "pipeline/TaskGroupRunner.h"
#include "pipeline/WholeProjectBuilds.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "shared/LPConstants.h"

namespace pelorin {

Compiler::Compiler(ModelController& modelController) : Compiler(modelController, Options{}) {}

// The parts are made in the body because their order differs from the order of declaration: watch_
// is declared last but needed first. In an initializer list, execution_ would be made from a
// watch_ that is still null.
Compiler::Compiler(ModelController& modelController, Options options)
    : modelController_(modelController), options_(std::move(options)) {
    console_ = options_.console;
    if (!console_) console_ = [](const std::string& line) { std::cerr << line << std::endl; };
    watch_ = std::make_unique<FolderWatch>(modelController_, console_, alive_.watch(), options_.notificationLatency);
    execution_ = std::make_unique<TaskGroupExecution>(modelController_, *watch_, listener_, alive_.watch(),
                                                      options_.processorCount);
    TaskGroupRunner& runner = execution_->runner();
    builds_ = std::make_unique<WholeProjectBuilds>(*watch_, listener_, console_, alive_.watch(), runner);
    frameworkInstalls_ =
        std::make_unique<FrameworkInstalls>(modelController_, *watch_, listener_, alive_.watch(), runner);
    changedFiles_ = std::make_unique<ChangedFileBuilds>(modelController_, *execution_, *watch_, listener_,
                                                        refreshListener_, alive_.watch());
    // Closes the circle: the watcher had to exist before the parts it passes changes to, so it
    // learns of them here, once they are all made.
    watch_->connect(*changedFiles_, *builds_, *execution_);
    forwardRunnerReportsToListener();
    // Runs when the model queue goes from busy to idle; the opposite change is ignored. Pending
    // removals are handled before the files that waited for the model, so those files are taken up
    // against a model without the removed items. The subscription is declared after the parts, so
    // it is destroyed before the parts it calls.
    busyObservation_ = modelController_.queue().busy().subscribe([this](bool, bool busy) {
        if (busy) return;
        watch_->processPendingRemovals();
        changedFiles_->processBusyQueue();
    });
    removalObservation_ = NotificationCenter::defaultCenter().observe(
        ModelController::WillRemoveProjectOrFrameworkNotification, &modelController_,
        [alive = alive_.watch(), this](const Notification& note) {
            if (!alive) return;
            // Nothing that outlives the project (the objects go with the
            // next save) keeps a pointer to it: its build ends as aborted.
            if (LPProject* const* project = note.get<LPProject*>("project"); project && *project) {
                // There may be no active build, or one that belongs to another project; that one
                // carries on untouched.
                if (const std::shared_ptr<Build>& build = builds_->activeBuild();
                    build && build->associatedProject() == *project)
                    build->forgetProject();
                // Done whether or not a build was active, since groups outside a whole-project
                // build can hold the project too.
                execution_->runner().forgetProject(*project);
            }
            // What follows works by folder, so without a root path there is nothing to match. The
            // pointers to the project have already been dropped by then.
            const std::string* root = note.get<std::string>("rootFolderPath");
            if (!root || root->empty()) return;
            execution_->stopRunsBelow(*root);
            watch_->forgetProjectFolder(*root);
            // The warm compilers that work in its folders keep them busy
            // (a volume could not be unmounted): they end with it.
            if (SassCompilerHost* host = SassCompilerHost::shared()) host->endCompilersBelow(*root);
            // Its warm node workers serve it alone.
            if (NodeWorkerPool* pool = NodeWorkerPool::shared()) pool->endWorkersOf(*root);
        });
    enabledObservation_ = NotificationCenter::defaultCenter().observe(
        ModelController::DidChangeEnabledStateOnProject, &modelController_,
        [alive = alive_.watch()](const Notification& note) {
            if (!alive) return;
            LPProject* const* project = note.get<LPProject*>("project");
            // The notification comes for enabling as well as disabling. A project whose enabled
            // state is unset counts as disabled here, so its workers end too.
            if (!project || !*project || (*project)->enabled().value_or(false)) return;
            const std::optional<std::string> root = ModelLookups::rootPath(*project);
            if (NodeWorkerPool* pool = NodeWorkerPool::shared(); pool && root) pool->endWorkersOf(*root);
        });
}

Compiler::~Compiler() {
    // Comes first, so that callbacks still waiting on the main loop find the token ended and
    // return before touching a part that is going away.
    alive_.end();
    // The hooks capture this object, and the runner lives in execution_, which is destroyed after
    // watch_ and the other parts. Emptying the hooks leaves the runner nothing that could call
    // back into them.
    execution_->runner().hooks() = TaskGroupRunner::Hooks{};
}

// Each hook reads listener_ or refreshListener_ when it is called, so a listener set, replaced or
// cleared after construction counts from the next report on.
void Compiler::forwardRunnerReportsToListener() {
    TaskGroupRunner::Hooks& hooks = execution_->runner().hooks();
    hooks.processedFile = [this](BuildTaskGroup& group, const std::shared_ptr<StandardResult>& result) {
        // A run may end without a result. The change reaction needs the file's path and is skipped
        // then, but the listener is still told, with a null result.
        if (result) changedFiles_->fileRunEnded(result->fullPathOfProcessedFile());
        if (listener_) listener_->compilerProcessedFile(group, result);
    };
    hooks.finishedProcessingTaskGroup = [this](BuildTaskGroup& group) {
        // The change reaction hears of the end first, then the browsers, and the listener last, so
        // the listener is called when the other two have been dealt with.
        changedFiles_->taskGroupFinished();
        // Browsers follow what processing, optimising, checking and npm
        // installs and updates changed, unless the group says not to (a group
        // of a whole-project build but its last, a syntax check).
        if (refreshListener_ && mayRefreshBrowsers(group.groupType()) && !group.skipBrowserRefresh())
            refreshBrowsersAfter(group);
        if (listener_) listener_->compilerFinishedProcessingTaskGroup(group);
    };
    hooks.leftOutputs = [this](const std::vector<std::string>& paths) { watch_->noteOwnWrites(paths); };
    // A saved partial rebuilds every stylesheet that uses it: those that
    // pages show (built first) are swapped in together as soon as the last
    // of them is built, rather than when every other one is.
    hooks.builtOutput = [this](BuildTaskGroup& group, const std::string& output) {
        // The last condition makes this happen at most once per group: after stylesheets went
        // early, later outputs stop here and wait for the group's end.
        if (!refreshListener_ || group.groupType() != BuildTaskGroupType::processFiles ||
            group.parentBuild() || group.skipBrowserRefresh() || !group.browserRefreshCanUseInjection() ||
            !group.outputsThatReachedBrowsers().empty())
            return;
        // Must come before the loop, which looks for each shown stylesheet among the built
        // outputs; otherwise the one just built would itself count as still to come.
        group.noteOutputBuilt(output);
        std::vector<std::string> shown;
        // Say pages show a.css and b.css, and the group also writes c.css and d.js. When a.css is
        // built, b.css is missing and nothing is sent. When b.css follows, both go together; c.css
        // and d.js are passed over, as no page shows the one and the other is no stylesheet.
        for (const std::string& path : group.associatedOutputPaths()) {
            if (!isFileTypeAStylesheet(LPFileTypeForPath(path)) ||
                !refreshListener_->pagesShowStylesheet(path))
                continue;
            if (!group.builtOutputs().count(path)) return;  // one of them is still to come
            shown.push_back(path);
        }
        if (shown.empty()) return;
        // Recorded so that the next built output stops at the check above and refreshBrowsersAfter
        // leaves these paths out.
        for (const std::string& path : shown) group.noteOutputReachedBrowsers(path);
        refreshListener_->changedFilesShouldReachBrowsers(shown, true);
        holdFollowersUntilPagesFetch(group, shown);
    };
    hooks.pushSpinnerItem = [this](const std::shared_ptr<SpinnerItem>& item) {
        if (listener_) listener_->pushSpinnerItem(item);
    };
    hooks.popSpinnerItem = [this](const std::shared_ptr<SpinnerItem>& item, bool removeImmediately) {
        if (listener_) listener_->popSpinnerItem(item, removeImmediately);
    };
    hooks.logAppMessage = [this](const std::shared_ptr<AppMessageEntry>& entry, bool bringLogForward,
                                 bool beep) {
        if (listener_) listener_->logAppMessage(entry, bringLogForward, beep);
    };
}

// The rest of the group starts once the pages have fetched the stylesheets
// they were just sent and had a moment to apply them, or a quarter of a
// second later at most: on a machine of few processors its builds would slow
// the pages' fetching and restyling, which is what the user waits to see.
void Compiler::holdFollowersUntilPagesFetch(BuildTaskGroup& group, const std::vector<std::string>& shown) {
    // With no file left to start, holding would delay nothing and just leave a timer behind.
    if (!group.hasFilesToStart()) return;
    // Called from two places, the fetch callback and the time limit, so it must bear being run
    // twice: the second call finds no followers held and returns. The weak pointer keeps a waiting
    // timer from prolonging the group's life.
    auto release = [alive = alive_.watch(), this, weak = group.weak_from_this()] {
        if (!alive) return;
        std::shared_ptr<BuildTaskGroup> held = weak.lock();
        if (!held || !held->followersHeld()) return;
        held->releaseFollowers();
        execution_->runner().continueExecutingTaskGroup(held);
    };
    // The 20 ms also put the release on a later turn of the main loop, after the hold below is in
    // place; run at once, it would find nothing held.
    BrowserRefreshListener::FetchWait wait = refreshListener_->whenPagesFetched(
        shown, [release] { MainLoop::after(std::chrono::milliseconds(20), release); });
    // Without a wait the group is not held, so no time limit is needed either.
    if (!wait) return;
    group.holdFollowers(std::move(wait));
    // If the pages have fetched after 60 ms, the group goes on at about 80 ms and this timer does
    // nothing. If they need 240 ms, this timer releases it at 250 ms and the call at 260 ms does
    // nothing.
    MainLoop::after(std::chrono::milliseconds(250), release);
}

// Expects refreshListener_ to be set; the hook that calls it checks that first.
void Compiler::refreshBrowsersAfter(BuildTaskGroup& group) {
    const std::set<std::string>& outputs = group.associatedOutputPaths();
    const std::set<std::string>& early = group.outputsThatReachedBrowsers();
    // When injection is not possible, what went early is disregarded and the full set of outputs
    // is sent.
    if (early.empty() || !group.browserRefreshCanUseInjection()) {
        refreshListener_->changedFilesShouldReachBrowsers({outputs.begin(), outputs.end()},
                                                          group.browserRefreshCanUseInjection());
        return;
    }
    // Pages were sent the stylesheets that went early, each swapped in once
    // then; the rest reach the pages that show one of them.
    std::vector<std::string> left;
    for (const std::string& path : outputs)
        if (!early.count(path)) left.push_back(path);
    // If a.css went early and c.css and d.js are left, both are sent when a page shows c.css, and
    // neither when no page does. With nothing left, nothing is sent.
    const bool shown = std::any_of(left.begin(), left.end(), [&](const std::string& path) {
        return isFileTypeAStylesheet(LPFileTypeForPath(path)) && refreshListener_->pagesShowStylesheet(path);
    });
    if (shown) refreshListener_->changedFilesShouldReachBrowsers(left, true);
}

// ---------------------------------------------------------------- running task groups

TaskGroupRunner& Compiler::taskGroupRunner() { return execution_->runner(); }
const std::shared_ptr<MarkdownEngine>& Compiler::markdownEngine() const {
    return execution_->markdownEngine();
}

std::shared_ptr<BuildTaskGroup> Compiler::makeAndExecuteTaskGroup(
    BuildTaskGroupType type, const std::vector<LPFilesystemItem*>& items) {
    if (items.empty()) return nullptr;
    return execution_->runner().makeAndExecuteTaskGroup(type, items);
}

bool Compiler::hasRunningTaskGroups(const std::string& projectRootPath) const {
    return execution_->runner().hasRunningTaskGroups(projectRootPath);
}

bool Compiler::hasRunningTaskGroups() const { return execution_->runner().hasRunningTaskGroups(); }

// isStillWorkingOn compares group serials with this count, so the two have to advance together:
// after a mark of 7, serial 7 is old and serial 8 is new.
std::uint64_t Compiler::taskGroupMark() const { return execution_->runner().registeredGroupCount(); }

bool Compiler::isStillWorkingOn(const std::vector<LPFile*>& files, std::uint64_t from,
                                std::uint64_t until) const {
    // Asked without regard to the files: changes not yet acted on could still turn out to concern
    // them.
    if (watch_->isActingOnChanges()) return true;
    for (LPFile* file : files) {
        if (!file) continue;
        if (changedFiles_->isWaiting(*file)) return true;
    }
    for (const auto& group : execution_->runner().activeTaskGroups()) {
        // With `from` 5 and `until` 8, group 4 is skipped, an unfinished group 7 counts whatever
        // it holds, and an unfinished group 10 counts if it holds one of the files.
        if (group->hasFinished() || group->serial() <= from) continue;
        if (group->serial() <= until) return true;
        if (std::any_of(files.begin(), files.end(), [&](LPFile* file) { return group->holdsItem(file); }))
            return true;
    }
    return false;
}

// ---------------------------------------------------------------- watching

FolderWatcher& Compiler::pathWatcher() { return watch_->watcher(); }
bool Compiler::pathWatcherIsPaused() const { return watch_->isPaused(); }
void Compiler::setPathWatcherIsPaused(bool paused) {
    if (watch_->isPaused() == paused) return;
    // The watcher is switched before observers are told, so one that asks pathWatcherIsPaused from
    // its callback gets the new state.
    watch_->setPaused(paused);
    pathWatcherPaused_.set(paused);
}

Subscription Compiler::observePathWatcherIsPaused(std::function<void(bool paused)> observer) {
    // The observable passes the old and the new value; observers here get just the new one.
    return pathWatcherPaused_.subscribe([observer = std::move(observer)](const bool&, const bool& now) { observer(now); });
}
void Compiler::watchFolder(const std::string& path) { watch_->watchFolder(path); }

void Compiler::stopWatchingFolders(const std::vector<std::string>& paths) {
    watch_->stopWatchingFolders(paths);
}
void Compiler::holdFolderUnwatched(const std::string& path) { watch_->holdFolderUnwatched(path); }
void Compiler::releaseFolderHeldUnwatched(const std::string& path) {
    watch_->releaseFolderHeldUnwatched(path);
}
void Compiler::refreshWhenWatchedAgain(const std::string& path) { watch_->refreshWhenWatchedAgain(path); }
void Compiler::holdChangesDuringRefresh(const std::string& path) { watch_->holdChangesDuringRefresh(path); }
void Compiler::endRefreshHolds() { watch_->endRefreshHolds(); }
bool Compiler::isHeldForRefresh(const std::string& path) const { return watch_->isHeldForRefresh(path); }

void Compiler::skipNextChange(const std::optional<std::string>& path) { watch_->skipNextChange(path); }

void Compiler::skipNextChange(const std::string& path, const std::string& contentDigest) {
    watch_->skipNextChange(path, contentDigest);
}

std::size_t Compiler::pendingBatchCount() const { return watch_->pendingBatchCount(); }
void Compiler::setBatchTurnForTesting(std::chrono::microseconds turn) {
    FolderWatch::setBatchTurnForTesting(turn);
}
const std::multiset<std::string>& Compiler::proximateSkipPaths() const {
    return watch_->proximateSkipPaths();
}
const std::set<std::string>& Compiler::recentlyHandledPaths() const { return watch_->recentlyHandledPaths(); }
bool Compiler::isCheckingConfigurationFiles() const { return watch_->isCheckingConfigurationFiles(); }

// Covers work that has not become a task group yet, including the wait to watch a folder again
// after a build. Groups already running are not looked at; hasRunningTaskGroups tells of those.
bool Compiler::hasQueuedWork() const {
    return changedFiles_->hasWaitingFiles() || watch_->hasPendingRemovals() || watch_->isActingOnChanges() ||
           builds_->isRewatchPending();
}

// ---------------------------------------------------------------- changed files

void Compiler::autoBuildItemsAffectedDuringProjectRefresh(const std::vector<LPFilesystemItem*>& items) {
    changedFiles_->autoBuildItemsAffectedDuringProjectRefresh(items);
}

void Compiler::buildImportersOf(const std::vector<LPFilesystemItem*>& items) {
    changedFiles_->buildImportersOf(items);
}

void Compiler::noticeChangeInFiles(const std::vector<LPFile*>& files) {
    changedFiles_->changeAskedForInFiles(files);
}
std::size_t Compiler::busyQueueCount() const { return changedFiles_->busyQueueCount(); }

// ---------------------------------------------------------------- whole-project builds

bool Compiler::startBuild(const std::shared_ptr<Build>& build) { return builds_->start(build); }
// Passes on the reference it gets from builds_; a caller that needs the build later should copy
// the shared pointer.
const std::shared_ptr<Build>& Compiler::activeBuild() const { return builds_->activeBuild(); }
void Compiler::setBuildMarkerPath(std::string path) { builds_->setBuildMarkerPath(std::move(path)); }

// ---------------------------------------------------------------- framework installs

bool Compiler::bourbonInstallFiles(const std::string& folder, LPProject* project) {
    return frameworkInstalls_->bourbonInstallFiles(folder, project);
}

bool Compiler::bittersInstallFiles(const std::string& folder, LPProject* project) {
    return frameworkInstalls_->bittersInstallFiles(folder, project);
}

bool Compiler::susyInstallFiles(SusyVersion version, const std::string& folder, LPProject* project) {
    return frameworkInstalls_->susyInstallFiles(version, folder, project);
}

bool Compiler::zurbInstallFoundation(FoundationInstallType kind, LPProject* project,
                                     bool deleteAllExistingItems) {
    return frameworkInstalls_->zurbInstallFoundation(kind, project, deleteAllExistingItems);
}

}  // namespace pelorin
