// The controller's side of add and refresh batches (counting, completion,
// batch end, replacing nested projects), the work queue the batches run on,
// cancelling an add, and enabling, disabling and removing projects.
#include <algorithm>
#include <any>
#include <map>
#include <stdexcept>

#include "shared/LPConstants.h"
#include "model/Entities.h"
#include "model/FetchTemplates.h"
#include "model/LPModelController.h"
#include "model/ModelBatchRunner.h"
#include "model/ModelStore.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/SerialQueue.h"
#include "platform/store/ObjectContext.h"
#include "platform/store/PersistentStore.h"

namespace pelorin {

namespace {

// A missing project, a missing root folder and an empty path all come out as nullopt, so callers
// have a single case to test for.
std::optional<std::string> rootPathOf(const LPProject* project) {
    LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    std::optional<std::string> path = root ? root->inputFullPath() : std::nullopt;
    if (path && path->empty()) return std::nullopt;
    return path;
}

// Accepts null, which finishBatch relies on when the last entry of a batch produced no project.
bool isFramework(const LPProject* project) { return project && project->isKindOf(LPFramework::entityName()); }

}  // namespace

// ---------------------------------------------------------------- handle for the work queue

bool LPModelController::Ref::isCancelled() const {
    // Work counts as cancelled when the abort flag is set, when the abort state no longer exists,
    // or when the controller is gone. Blocks can therefore poll this one call and need not ask
    // whether there is still a controller to report to.
    auto state = abort_.lock();
    return !state || state->shouldAbort.load() || life_.expired();
}

// Returns true only if fn ran. The controller is looked up inside the posted task, on the main
// thread, because it can go away while the task waits its turn. Capturing fn by reference works
// because this call does not return before the task is done.
bool LPModelController::Ref::onMainAndWait(const std::function<void(LPModelController&)>& fn) const {
    std::weak_ptr<Life> weak = life_;
    try {
        return MainLoop::postAndWait([&]() -> bool {
            auto life = weak.lock();
            if (!life) return false;
            fn(*life->controller);
            return true;
        });
    } catch (const std::runtime_error&) {
        return false;  // the main loop went away
    }
}

// Does not wait, so fn and the weak pointer are moved or copied into the task, which may run after
// the caller has returned. If the controller is gone by then, fn is dropped without notice.
void LPModelController::Ref::onMain(std::function<void(LPModelController&)> fn) const {
    std::weak_ptr<Life> weak = life_;
    MainLoop::post([weak, fn = std::move(fn)] {
        if (auto life = weak.lock()) fn(*life->controller);
    });
}

// Off the main thread the save is split into three steps: permission on the main thread, the save
// on the calling thread, and the end of the merge on the main thread again. A caller already on
// the main thread goes straight to the controller, with no posting and waiting.
bool LPModelController::Ref::saveWorkContext(ObjectContext& work, std::string* error) const {
    if (MainLoop::isMain()) {
        auto life = life_.lock();
        return life && life->controller->saveWorkContext(work, error);
    }
    // The change set is built here; only applying it takes the main thread.
    bool allowed = false;
    // The lambda writes to allowed and error from the main thread, which is sound because this
    // thread is blocked meanwhile. A false return means that the controller could not be reached;
    // a refusal by the controller itself arrives in allowed.
    if (!onMainAndWait([&](LPModelController& c) { allowed = c.beginWorkContextMerge(error); })) {
        if (error) *error = "The model controller is gone.";
        return false;
    }
    // No merge was begun, so endWorkContextMerge must not be called on this path.
    if (!allowed) return false;
    bool saved = work.save(error);
    // Runs whether or not the save succeeded, so that a merge once begun is also ended. If the
    // controller has gone in the meantime there is nothing left to end, and the result of the save
    // stands.
    onMainAndWait([](LPModelController& c) { c.endWorkContextMerge(); });
    return saved;
}

// The line is copied into the task, and the calling thread does not wait for it to be logged.
void LPModelController::Ref::log(const std::string& line) const {
    onMain([line](LPModelController& c) { c.log(line); });
}

// The strong reference ends with this function, so the returned pointer does not keep the
// controller alive.
LPModelController* LPModelController::Ref::controllerForWorkQueue() const {
    auto life = life_.lock();
    return life ? life->controller : nullptr;
}

// Both members of the handle are weak: a Ref that sits in a queued block extends neither the
// controller's life nor that of the abort state.
LPModelController::Ref LPModelController::ref() const {
    Ref r;
    r.life_ = life_;
    r.abort_ = abort_;
    return r;
}

// Returns false, with nothing queued, when there is no work context. A true result means only that
// the block was queued, not that it has run.
bool LPModelController::performInBackground(std::function<void(ObjectContext& work, const Ref& controller)> block) {
    if (!backgroundMOC()) return false;
    if (!workQueue_) workQueue_ = std::make_shared<SerialQueue>("LPModelController.work");
    // The block shares ownership of the context and the counter, because the controller may give
    // up both before the block has its turn, as parkWorkInFlight does with the context.
    std::shared_ptr<ObjectContext> work = workContext_;
    std::shared_ptr<std::atomic<int>> inFlight = blocksInFlight_;
    // Counted before queueing, so a block that is still waiting is in flight as well as one that
    // is running.
    inFlight->fetch_add(1);
    workQueue_->async([work, inFlight, r = ref(), block = std::move(block)] {
        block(*work, r);
        inFlight->fetch_sub(1);
    });
    return true;
}

void LPModelController::parkWorkInFlight() {
    // A block still runs and may wait for the main thread, so the controller
    // cannot wait for it here. What the block can still reach (the queue,
    // both contexts and the store) is kept until the queue has run dry, then
    // let go of on the main thread; the block sees the cancellation and
    // every call it hands to the main thread finds the controller gone.
    struct Remains {
        std::shared_ptr<SerialQueue> queue;
        std::shared_ptr<ObjectContext> work;
        std::unique_ptr<ObjectContext> main;
        std::shared_ptr<PersistentStore> coordinator;
        // The contexts are let go of before the store they work on: this body runs first, and the
        // remaining members, the coordinator and then the queue, are destroyed after it.
        ~Remains() {
            work.reset();
            main.reset();
        }
    };
    auto remains = std::make_shared<Remains>();
    remains->queue = workQueue_;
    remains->work = std::move(workContext_);
    remains->main = std::move(mainContext_);
    remains->coordinator = std::move(coordinator_);
    workQueue_.reset();
    SerialQueue* queue = remains->queue.get();
    // This block goes in behind those already queued. It holds the remains and the remains hold
    // the queue, a circle that keeps everything alive until the block has run and released its
    // share.
    queue->async([remains]() mutable {
        // The main loop gets its own copy before the one held here is reset; in the other order it
        // would be handed an empty pointer.
        MainLoop::post([remains]() mutable { remains.reset(); });
        remains.reset();
    });
}

// ---------------------------------------------------------------- adding

void LPModelController::beginAdding(std::size_t count, bool asFramework) {
    // Count has to match the number of reports that follow through didFinishProcessing or
    // countWithoutProject, because the batch ends when the two numbers are equal. One framework
    // shows "Adding Framework...", three show "Adding Frameworks...".
    setBusy(true);
    currentBatchIsFrameworkAdd_ = asFramework;
    numberOfProjectsProcessed_ = 0;
    numberOfProjectsToProcess_ = static_cast<std::int64_t>(count);
    std::string text = std::string("Adding ") + (asFramework ? "Framework" : "Project") + (count == 1 ? "..." : "s...");
    showCancellableSpinnerMessage(text);
}

bool LPModelController::userApprovesReplacing(const std::vector<LPProject*>& /*projects*/,
                                              const std::string& /*path*/, const std::string& message,
                                              const std::string& details) {
    // A standing answer settles the matter without an alert. Only the setting ask goes on to the
    // user.
    if (nestedProjectResolution_ != LPNestedProjectResolution::ask)
        return nestedProjectResolution_ == LPNestedProjectResolution::replace;
    auto bridge = appBridge();
    if (!bridge) {
        log("Suppressed question (no application): " + message + " — " + details + " Answered: Cancel.");
        return false;
    }
    ModelAlert alert;
    alert.messageText = message;
    alert.informativeText = details;
    alert.buttons = {"Cancel", "Add Project"};
    // Cancel is the first button, so any other return value counts as approval. Changing the order
    // of the buttons would turn the answer round.
    return bridge->runModalAlert(alert) != kAlertFirstButtonReturn;
}

void LPModelController::replaceProjects(const std::vector<LPProject*>& projects) {
    if (projects.empty()) return;
    // Uses removeNow because remove would put the deletion off until the controller is idle, and
    // an add batch keeps it busy. Passing false leaves counting, saving and rearranging to the
    // single pass after the loop.
    for (LPProject* p : projects) removeNow(p, false);
    updateProjectCounts();
    saveDataToDisk();
    rearrangeProjectAndFileTrees();
}

// A path that cannot be added still counts towards the batch: with three paths and one failure the
// batch ends at 3 of 3, not never. The alert comes first because the count may end the batch.
void LPModelController::reportAddFailure(const std::string& path, const std::string& noun,
                                         const std::string& reason) {
    presentIndexingAlert("Cannot add \"" + lastPathComponent(path) + "\" as a " + noun, reason, false);
    countWithoutProject(false);
}

// Counts an entry that has no project to show for it. If it is the last one, finishBatch gets null
// and an add ends without FinishedAddingProjectsNotification.
void LPModelController::countWithoutProject(bool wasRefresh) {
    ++numberOfProjectsProcessed_;
    updateProjectCounts();
    if (numberOfProjectsProcessed_ != 0 && numberOfProjectsProcessed_ == numberOfProjectsToProcess_)
        finishBatch(nullptr, false, wasRefresh);
}

// Called once for each project of a batch. Watching is settled first, then what was found is
// handed to the auto-build, and only then may the batch be ended, since finishBatch saves and
// starts queued work.
void LPModelController::didFinishProcessing(LPProject* project, bool successfully, bool wasRefresh,
                                            std::vector<std::int64_t> found) {
    ++numberOfProjectsProcessed_;
    updateProjectCounts();
    const std::int64_t projectID = project ? project->objectID() : 0;
    // Kept in the map just for the auto-build step below, where itemsFoundByRefresh can read it
    // too; the entry is erased right after.
    if (project && !found.empty()) foundByRefresh_[projectID] = std::move(found);
    if (project && !project->isDeleted()) {
        LPProjectRootFolder* root = project->rootFolder();
        if (root && root->valid().value_or(false) && project->enabled().value_or(false))
            startWatchingFolder(root->inputFullPath());
        else if (wasRefresh)
            stopWatchingFolder(rootPathOf(project));
    }
    autoBuildAnythingFound(project, wasRefresh);
    foundByRefresh_.erase(projectID);
    // The counts must match exactly. After finishCancelling has set both to 0, a late report would
    // make it 1 against 0 and not end a batch that is already over.
    if (numberOfProjectsProcessed_ != 0 && numberOfProjectsProcessed_ == numberOfProjectsToProcess_)
        finishBatch(project, successfully, wasRefresh);
}

// Returns a copy, empty when nothing is recorded. Once didFinishProcessing has erased the entry,
// later calls get an empty list.
std::vector<std::int64_t> LPModelController::itemsFoundByRefresh(const LPProject& project) const {
    auto it = foundByRefresh_.find(project.objectID());
    return it == foundByRefresh_.end() ? std::vector<std::int64_t>{} : it->second;
}

void LPModelController::autoBuildAnythingFound(LPProject* project, bool wasRefresh) {
    if (!project || project->isDeleted()) return;
    // Items still on the project's list (a run that ended before it took
    // them) and those the refresh took off it.
    std::vector<LPFilesystemItem*> items = project->itemsToProcessAfterRefreshing().toVector();
    // The project's list is emptied even if nothing gets built, so these items do not come up
    // again after the next refresh. The loop runs over a copy, which allows removal from the list
    // itself.
    for (LPFilesystemItem* item : items) project->removeItemsToProcessAfterRefreshingObject(item);
    LPProjectSettings* settings = project->settings();
    // Unset settings count as false, so building needs both switches explicitly on. An add never
    // builds.
    const bool build = wasRefresh && !skipAutoBuildAfterRefresh_ && settings &&
                       settings->buildFolderActive().value_or(false) && settings->autoBuildNewItems().value_or(false);
    // What the refresh found is looked up only when it is to be built.
    if (!build) return;
    if (auto it = foundByRefresh_.find(project->objectID()); it != foundByRefresh_.end() && mainContext_) {
        // Filled before anything is appended, so an item that is both listed and found is built
        // once: with A listed and A and B found, the result is A, B.
        const std::set<LPFilesystemItem*> listed(items.begin(), items.end());
        for (std::int64_t id : it->second) {
            // The refresh reports identifiers, which are resolved to main context objects here. An
            // item that was deleted in the meantime is skipped.
            LPFilesystemItem* item = mainContext_->objectWithID<LPFilesystemItem>(id);
            if (item && !item->isDeleted() && !listed.count(item)) items.push_back(item);
        }
    }
    if (!items.empty()) {
        std::vector<ManagedObject*> objects(items.begin(), items.end());
        autoBuildItemsFound(objects);
    }
}

// Ends an add or a refresh. Data is saved and the work context dropped while the controller is
// still busy; queued requests are served last, when it can accept new work.
void LPModelController::finishBatch(LPProject* lastProject, bool successfully, bool wasRefresh) {
    if (wasRefresh) {
        // Releases the changes beginRefresh asked the bridge to hold back for each folder.
        if (auto bridge = appBridge()) bridge->endRefreshHolds();
        // The skip applies to one refresh only and is cleared with it.
        skipAutoBuildAfterRefresh_ = false;
        finishSpinner("Refresh complete");
        NotificationCenter::defaultCenter().post(FinishedRefreshingNotification, this);
    } else {
        dismissSpinnerImmediately();
        if (lastProject && successfully)
            NotificationCenter::defaultCenter().post(FinishedAddingProjectsNotification, this,
                                                     {{lastProjectAddedKey, std::any(lastProject)}});
    }
    saveDataToDisk();
    discardBackgroundContext();
    canAbortQueue_ = false;
    setBusy(false);
    setSyncAttributeChangesToProjectSettingsFile(true);
    // A framework add is followed by a refresh of everything. The batch flag covers the case where
    // the last entry failed and lastProject is null. Excluding refreshes breaks the circle, as a
    // refresh that ends with a framework would otherwise start the next one. It is worked out
    // before the flag is cleared below.
    const bool refreshEverything = !wasRefresh && (isFramework(lastProject) || currentBatchIsFrameworkAdd_);
    currentBatchIsFrameworkAdd_ = false;
    if (refreshEverything) {
        refreshAllProjectsAndFrameworks(this);
        // Nothing to refresh: the queue is served here instead of at the
        // end of a refresh that never began.
        if (!isBusy()) processBusyQueue();
    } else {
        processBusyQueue();
    }
}

// ---------------------------------------------------------------- refreshing

std::vector<LPProject*> LPModelController::beginRefresh(std::vector<LPProject*> projects, const std::string& text) {
    // An empty result tells the caller to do nothing: there was no project, the request was
    // queued, or the only project is building.
    projects.erase(std::remove(projects.begin(), projects.end(), nullptr), projects.end());
    if (projects.empty()) return {};
    if (isBusy()) {
        refreshProjectsOrFrameworks(projects);  // queues
        return {};
    }
    if (LPProject* building = projectCurrentlyBuilding()) {
        if (std::find(projects.begin(), projects.end(), building) != projects.end()) {
            log("Removing project '" + building->displayValue().value_or("") +
                "' from refresh, because it is actively building.");
            projects.erase(std::remove(projects.begin(), projects.end(), building), projects.end());
            if (projects.empty()) {
                didFinishProcessing(building, true, true);
                return {};
            }
        }
    }
    showSpinnerMessage(text);
    NotificationCenter::defaultCenter().post(StartedRefreshingNotification, this);
    // Comes before the wait below, so that a settings write this edit may cause is also on disk
    // before the files are read.
    captureAnyTextEditInProgress();
    setBusy(true);
    // The refresh reads the configuration files back: the writes asked for
    // before it are on disk first.
    waitForSettingsFileWrites();
    // Switched off so that values read from the configuration files are not written straight back
    // to them. finishBatch or finishCancelling switches it on again.
    setSyncAttributeChangesToProjectSettingsFile(false);
    // Taken after the building project was removed: three requested with one building makes a
    // batch of 2.
    numberOfProjectsToProcess_ = static_cast<std::int64_t>(projects.size());
    numberOfProjectsProcessed_ = 0;
    // What is saved while the folders are read is acted on once each is
    // watched again.
    if (auto bridge = appBridge())
        for (LPProject* p : projects)
            if (std::optional<std::string> path = rootPathOf(p)) bridge->holdChangesDuringRefresh(*path);
    // Frameworks go first and the order within both groups is kept: P1, F1, P2, F2 becomes F1, F2,
    // P1, P2.
    std::stable_partition(projects.begin(), projects.end(), [](LPProject* p) { return isFramework(p); });
    return projects;
}

// The first project whose root is the path or contains it is refreshed as a whole, and the search
// stops there. A path outside all roots has no effect.
void LPModelController::refreshProjectContainingPath(const std::string& path) {
    ObjectContext* main = mainMOC();
    if (!main) return;
    for (LPProject* p : FetchTemplates::allProjectsAndFrameworks(*main)) {
        std::optional<std::string> root = rootPathOf(p);
        if (!root) continue;
        if (path != *root && !isPathAChildOfPath(path, *root)) continue;
        if (isBusy()) {
            // The queue gets the root path rather than the pointer, since the project may be
            // removed before the queue is served.
            enqueue(ModelQueueItem(ModelQueueAction::refreshProjects, {*root}));
            return;
        }
        std::string text = "Refreshing '" + p->displayValue().value_or("") + "'...";
        startBatchRequest([&](ModelBatchRunner& r) { r.refresh({p}, text); });
        return;
    }
}

// Renaming an item in a framework refreshes all projects and frameworks, while one in an ordinary
// project refreshes just that project. An item without a project is ignored.
void LPModelController::updateEntityForRenamedFilesystemItem(LPFilesystemItem* item) {
    LPProject* project = item ? item->parentProject() : nullptr;
    if (!project) return;
    if (isFramework(project))
        refreshAllProjectsAndFrameworks(this);
    else
        refreshProjectsOrFrameworks({project});
}

// Takes an identifier, so the project is looked up in the main context on the main thread. The
// call waits, so when it returns normally the announcement is over; the project itself is not
// deleted here.
void LPModelController::prepareToRemoveProject(std::int64_t objectID) {
    std::weak_ptr<Life> weak = life_;
    auto work = [weak, objectID] {
        auto life = weak.lock();
        if (!life) return;
        LPModelController* self = life->controller;
        if (!self->mainContext_) return;
        if (LPProject* p = self->mainContext_->objectWithID<LPProject>(objectID))
            self->announceRemovalAndStopWatching(p);
    };
    // If the main loop is gone there is nobody left to tell, and the removal need not fail because
    // of it.
    try {
        MainLoop::postAndWait(work);
    } catch (const std::runtime_error&) {
    }
}

void LPModelController::rebuildCreatorLinks(const std::vector<LPProject*>& projects) {
    if (batchRunner_) batchRunner_->rebuildCreatorLinks(projects);
}

// ---------------------------------------------------------------- cancelling

void LPModelController::cancelSpinnerItem(const ModelSpinnerItem& item) {
    // The address is compared: only the controller's own spinner can cancel, and only while the
    // running work allows it.
    if (&item != &spinner_ || !canAbortQueue_) return;
    if (!backgroundMOC()) return;
    showSpinnerMessage("Canceling...");
    // Runs behind the block that is being stopped and the blocks that will
    // now do nothing.
    performInBackground([](ObjectContext&, const Ref& r) {
        // Waiting here holds up the work queue until finishCancelling has cleared the abort flag,
        // so a block queued after this one does not take the old cancellation for its own.
        r.onMainAndWait([](LPModelController& c) { c.finishCancelling(); });
    });
    setShouldAbortQueue(true);
}

// Does the closing work of finishBatch without its completion notifications. Cancelling is not an
// undo: nothing is removed here, and what the main context holds by now is saved.
void LPModelController::finishCancelling() {
    if (auto bridge = appBridge()) bridge->endRefreshHolds();
    numberOfProjectsProcessed_ = 0;
    numberOfProjectsToProcess_ = 0;
    saveDataToDisk();
    if (auto bridge = appBridge()) bridge->popSpinnerItem(spinner_, true);
    rearrangeProjectAndFileTrees();
    discardBackgroundContext();
    // Cleared before the busy queue is served, or the next batch would find itself cancelled from
    // the start.
    setShouldAbortQueue(false);
    canAbortQueue_ = false;
    currentBatchIsFrameworkAdd_ = false;
    setBusy(false);
    setSyncAttributeChangesToProjectSettingsFile(true);
    processBusyQueue();
}

// ---------------------------------------------------------------- enabling, disabling, removing

bool LPModelController::enableProject(LPProject* project) {
    // False means busy and nothing done. A null or already enabled project gives true, as there is
    // nothing left to change.
    if (isBusy()) return false;
    if (!project || project->enabled().value_or(false)) return true;
    willChangeNonsyncingAttribute(project);
    // Set before the refresh is asked for, because didFinishProcessing starts watching the folder
    // only if the project is enabled by then.
    project->setEnabled(true);
    refreshProjectsOrFrameworks({project});
    NotificationCenter::defaultCenter().post(DidChangeEnabledStateOnProject, this, {{"project", std::any(project)}});
    return true;
}

// The controller is busy for the whole change, so an observer of the notification that calls
// enableProject or disableProject gets false.
bool LPModelController::disableProject(LPProject* project) {
    if (isBusy()) return false;
    if (!project) return true;
    setBusy(true);
    if (project->enabled().value_or(false)) {
        // A settings file rewrite still in the queue is done now, while the project is enabled.
        // Taking it off the queue first keeps the file from being written a second time later.
        if (isProjectAwaitingSettingsFileRewrite(project)) {
            forgetQueuedSettingsFileRewrite(project);
            exportSettingsFile(project);
        }
        willChangeNonsyncingAttribute(project);
        project->setEnabled(false);
        stopWatchingFolder(rootPathOf(project));
        NotificationCenter::defaultCenter().post(DidChangeEnabledStateOnProject, this,
                                                 {{"project", std::any(project)}});
    }
    setBusy(false);
    return true;
}

void LPModelController::removeProjectOrFramework(LPProject* project) { remove(project, true); }

void LPModelController::remove(LPProject* project, bool thenSaveAndRebuild) {
    if (!project) return;
    if (isBusy()) {
        // A running batch may be working on this project in the work
        // context: the removal waits for the batch to end, and finds the
        // project again by its identifier then.
        std::int64_t id = project->objectID();
        ObjectContext* context = project->context();
        // While busy, a project from another context, such as the work context of the running
        // batch, is refused rather than queued.
        if (context != mainContext_.get()) {
            log("LPModelController refused to remove a project because it was indexing. The caller should have "
                "awaited -waitUntilIdle() first.");
            return;
        }
        std::weak_ptr<Life> weak = life_;
        // The pointer may be stale once the controller is idle, so only the identifier is kept. A
        // project that has gone by then needs no removal.
        whenIdle([weak, id, thenSaveAndRebuild] {
            auto life = weak.lock();
            if (!life || !life->controller->mainContext_) return;
            LPModelController* self = life->controller;
            LPProject* p = self->mainContext_->objectWithID<LPProject>(id);
            // Goes through remove again rather than removeNow, so that if another batch has begun
            // by then the removal waits once more.
            if (p && !p->isDeleted()) self->remove(p, thenSaveAndRebuild);
        });
        return;
    }
    removeNow(project, thenSaveAndRebuild);
}

// Removes without asking whether the controller is busy; remove is the entry that checks. With
// thenSaveAndRebuild false, the caller has to update counts, save and rearrange the trees, as
// replaceProjects does after its loop.
void LPModelController::removeNow(LPProject* project, bool thenSaveAndRebuild) {
    if (!project) return;
    // Comes before the deletion so that observers can still read the project.
    announceRemovalAndStopWatching(project);
    ObjectContext* context = project->context();
    // A project without a context cannot be deleted through one, so only the trees are brought up
    // to date.
    if (!context) {
        rearrangeProjectAndFileTrees();
        return;
    }
    context->deleteObject(project);
    context->processPendingChanges();
    if (!thenSaveAndRebuild) return;
    updateProjectCounts();
    saveDataToDisk();
    rearrangeProjectAndFileTrees();
}

void LPModelController::announceRemovalAndStopWatching(LPProject* project) {
    if (!project) return;
    std::string path = rootPathOf(project).value_or("");
    NotificationCenter::defaultCenter().post(WillRemoveProjectOrFrameworkNotification, this,
                                             {{"project", std::any(project)}, {"rootFolderPath", std::any(path)}});
    if (auto bridge = appBridge()) bridge->stopWatchingFolders({path});
    // Drops a waiting rewrite, so that the settings file is not written later for a project that
    // is being removed.
    forgetQueuedSettingsFileRewrite(project);
}

// The first item decides the context. Items of another context and null entries after the first
// are skipped, while a null first entry ends the call. Pending changes are processed once at the
// end, and saving is left to the caller.
void LPModelController::removeFilesystemItems(const std::vector<LPFilesystemItem*>& items) {
    if (items.empty() || !items.front()) return;
    ObjectContext* context = items.front()->context();
    if (!context) return;
    for (LPFilesystemItem* item : items)
        if (item && item->context() == context) context->deleteObject(item);
    context->processPendingChanges();
}

}  // namespace pelorin
