#include "pipeline/FolderWatch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <functional>
#include <unordered_set>
#include <variant>

#include <sys/stat.h>

#include "indexing/FilesystemSnapshot.h"
#include "indexing/FolderWatcher.h"
#include "indexing/ItemValidation.h"
#include "model/ConfigFileSync.h"
#include "model/Entities.h"
#include "model/FetchTemplates.h"
#include "model/ModelBatchQueue.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "model/ProjectBatchSteps.h"
#include "pipeline/Build.h"
#include "pipeline/ChangeClassification.h"
#include "pipeline/ChangedFileBuilds.h"
#include "pipeline/Compiler.h"
#include "pipeline/ConfigurationFileDigests.h"
#include "pipeline/ImportGraphWalks.h"
#include "pipeline/ModelItemRemovals.h"
#include "pipeline/TaskGroupExecution.h"
#include "pipeline/TaskGroupRunner.h"
#include "pipeline/WholeProjectBuilds.h"
#include "platform/Dates.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/store/ObjectContext.h"
#include "shared/LPConstants.h"

namespace pelorin {

namespace {

LPFile* asFile(LPFilesystemItem* item) {
    return item && item->isKindOf(LPFile::entityName()) ? static_cast<LPFile*>(item) : nullptr;
}

OnDisk onDiskAt(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? OnDisk::absent : OnDisk::unreadable;
    return S_ISREG(st.st_mode) ? OnDisk::regularFile : OnDisk::other;
}

// A known file renamed away whose name holds a regular file again: moved
// aside (an editor's backup) and written anew at its name.
bool isFileWrittenAnewAtItsName(LPFilesystemItem* item, const std::string& path) {
    return asFile(item) && onDiskAt(path) == OnDisk::regularFile;
}

}  // namespace

// A batch of changes from the watcher. A big one (a burst of thousands of
// new files) is acted on a few milliseconds per turn of the main loop, in
// order; what it has seen so far lasts across its turns, so that it ends
// the way it would in one go: each path handled once, the changed files
// noticed together.
struct FolderWatch::PendingBatch {
    std::vector<FolderChange> events;
    std::size_t next = 0;
    // Waiting for a project's configuration file to be read off the main
    // loop before the next event takes new items in.
    bool waitingForSettings = false;
    std::optional<std::size_t> waitedAt;
    // Items that refreshes which ended after these changes were seen found
    // new: theirs to build.
    std::vector<std::shared_ptr<const std::unordered_set<ObjectID>>> foundByRefresh;
    // The paths to skip inside that folder when it was watched again.
    std::optional<std::multiset<std::string>> skipPaths;
    std::vector<ObjectID> changed;
    std::unordered_set<ObjectID> changedSet;
    // Handled paths, stamped when handled, before the builds start, so that
    // a save that lands while they run counts as a change of its own.
    std::unordered_set<std::string> handled;
    std::shared_ptr<std::vector<std::pair<std::string, FileStamp>>> stamps =
        std::make_shared<std::vector<std::pair<std::string, FileStamp>>>();
    std::size_t recorded = 0;
    // Projects this batch has asked to refresh: everything the batch
    // reports was on disk before that refresh reads the folder, so once is
    // enough.
    std::set<LPProject*> refreshAsked;
    // Projects an item of which this batch reports renamed: where one
    // went, the project is refreshed (which follows the item) rather than
    // the place it went to taken in as new. Found on first need.
    std::optional<std::set<LPProject*>> projectsWithRenamedItems;
};

FolderWatch::FolderWatch(ModelController& modelController, std::function<void(const std::string&)> console,
                         LivenessToken::Watch alive, double notificationLatency)
    : modelController_(modelController),
      console_(std::move(console)),
      alive_(std::move(alive)),
      watcher_(std::make_unique<FolderWatcher>()),
      configurationFiles_(std::make_unique<ConfigurationFileDigests>()),
      removals_(std::make_unique<ModelItemRemovals>(modelController)) {
    watcher_->setNotificationLatency(notificationLatency);
    watcher_->setListener(this);
}

void FolderWatch::connect(ChangedFileBuilds& changedFiles, const WholeProjectBuilds& builds,
                          TaskGroupExecution& execution) {
    changedFiles_ = &changedFiles;
    builds_ = &builds;
    execution_ = &execution;
}

void FolderWatch::stopRunsOfLeavingItem(LPFilesystemItem* item, bool gone) {
    if (!item || item->isDeleted()) return;
    if (LPFile* file = asFile(item)) {
        execution_->setAsideLeavingFiles(file, {}, !gone);
    } else if (item->isKindOf(LPFolder::entityName())) {
        if (std::optional<std::string> path = item->inputFullPath())
            execution_->setAsideLeavingFiles(nullptr, *path, !gone);
    }
}

FolderWatch::~FolderWatch() {
    watcher_->setListener(nullptr);
    watcher_->stopWatchingAllPathsAndClearArray(true);
}

bool FolderWatch::isActingOnChanges() const { return !batches_.empty() || configurationFiles_->isChecking(); }

bool FolderWatch::isCheckingConfigurationFiles() const { return configurationFiles_->isChecking(); }

bool FolderWatch::hasPendingRemovals() const { return removals_->hasPending(); }

void FolderWatch::processPendingRemovals() { removals_->processPending(); }

// ---------------------------------------------------------------- watching

void FolderWatch::watchFolder(const std::string& path) {
    auto bridge = modelController_.appBridge();
    const std::shared_ptr<Build>& activeBuild = builds_->activeBuild();
    LPProject* building = activeBuild ? activeBuild->associatedProject()
                          : bridge    ? bridge->projectCurrentlyBuilding()
                                      : nullptr;
    LPProjectRootFolder* root = building ? building->rootFolder() : nullptr;
    const bool isBuilding = root && root->inputFullPath() == path;
    if (isBuilding || isFolderHeldUnwatched(path)) {
        console_(
            "Cannot watch path \"" + path + "\" because " +
            (isBuilding ? "that project is currently being built." : "a tool is changing that project."));
        if (isHeldForRefresh(path)) stopWatchingFolders({path});
        return;
    }
    watcher_->startWatchingPaths({path});
    if (auto held = refreshHeld_.extract(path); !held.empty())
        replayChangesHeldForRefresh(path, std::move(held.mapped()));
    clearSkipPathsInside({path});
    // What was written meanwhile was never seen: the project's folder is
    // read again, which takes in what is new.
    if (refreshWhenWatched_.erase(path)) modelController_.queue().refreshProjectContainingPath(path);
    // After the refresh has begun, so that its hold keeps these changes
    // until it has read the folder.
    catchUp(path);
}

void FolderWatch::catchUpWhenWatchedAgain(const std::string& root) {
    // The clock the kernel stamps files with: a file changed from now on
    // has a status-change time no earlier than this.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    CatchUp& entry = catchUps_[root];
    // A build that begins while an earlier one's folder is still unwatched
    // keeps the earlier start.
    if (entry.since == 0) entry.since = static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void FolderWatch::forgetProjectFolder(const std::string& root) {
    catchUps_.erase(root);
    refreshWhenWatched_.erase(root);
}

void FolderWatch::catchUp(const std::string& root) {
    auto node = catchUps_.extract(root);
    ObjectContext* main = modelController_.contexts().mainContext();
    if (node.empty() || !main || paused_) return;
    const CatchUp& entry = node.mapped();
    std::vector<FolderChange> events;
    const Date now = dateNow();
    for (LPProject* project : FetchTemplates::allProjectsAndFrameworks(*main)) {
        if (ModelLookups::rootPath(project) != root) continue;
        for (LPFilesystemItem* item : project->memberItems()) {
            if (!item || item->isDeleted() || !asFile(item)) continue;
            std::optional<std::string> path = item->inputFullPath();
            if (!path) continue;
            const FileStamp stamp = stampOf(*path);
            if (!stamp.exists || stamp.changed < entry.since) continue;
            if (auto own = entry.ownWrites.find(*path); own != entry.ownWrites.end() && own->second == stamp)
                continue;
            events.push_back(FolderChange::eventWithEventId(
                0, now, *path, FolderChangeFlagItemModified | FolderChangeFlagItemIsFile));
        }
    }
    if (events.empty()) return;
    auto batch = std::make_unique<PendingBatch>();
    batch->events = std::move(events);
    enqueueBatch(std::move(batch));
}

void FolderWatch::holdChangesDuringRefresh(const std::string& path) {
    if (isFolderHeldUnwatched(path)) {
        stopWatchingFolders({path});
        return;
    }
    // A folder not watched yet (a project being added, or read again at the
    // start) is watched from before it is read, so that what is written
    // while it is read is kept too, instead of falling between the reading
    // and the watch.
    const std::vector<std::string> watched = watcher_->watchedPaths();
    if (std::find(watched.begin(), watched.end(), path) == watched.end())
        watcher_->startWatchingPaths({path});
    refreshHeld_.try_emplace(path);
}

void FolderWatch::endRefreshHolds() {
    std::vector<std::string> left;
    for (const auto& [path, events] : refreshHeld_) left.push_back(path);
    stopWatchingFolders(left);
}

void FolderWatch::replayChangesHeldForRefresh(const std::string& folder, std::vector<FolderChange> events) {
    ObjectContext* main = modelController_.contexts().mainContext();
    if (!main || paused_ || (events.empty() && batches_.empty())) return;
    // What the refresh found new it builds itself, as the project's
    // settings say; everything else is a change like any other. The items
    // are taken now: the refresh hands them to its builds right after. The
    // same holds for the changes of batches not yet acted on to their end:
    // they were seen before the refresh read the folder.
    auto found = std::make_shared<std::unordered_set<ObjectID>>();
    for (LPProject* project : FetchTemplates::allProjectsAndFrameworks(*main)) {
        LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
        std::optional<std::string> rootPath = root ? root->inputFullPath() : std::nullopt;
        if (!rootPath || (*rootPath != folder && !isPathAChildOfPath(*rootPath, folder))) continue;
        for (LPFilesystemItem* item : project->itemsToProcessAfterRefreshing().toVector())
            if (item) found->insert(item->objectID());
        for (ObjectID id : modelController_.batches().itemsFoundByRefresh(*project)) found->insert(id);
    }
    if (!found->empty())
        for (const std::unique_ptr<PendingBatch>& pending : batches_)
            pending->foundByRefresh.push_back(found);
    if (events.empty()) return;
    auto batch = std::make_unique<PendingBatch>();
    if (!found->empty()) batch->foundByRefresh.push_back(std::move(found));
    // Paths told to be skipped are let go of once the folder is watched
    // again; the kept changes are still judged by them.
    batch->skipPaths.emplace();
    for (const std::string& path : proximateSkipPaths_)
        if (path == folder || isPathAChildOfPath(path, folder)) batch->skipPaths->insert(path);
    batch->events = std::move(events);
    enqueueBatch(std::move(batch));
}

void FolderWatch::stopWatchingFolders(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    for (const std::string& path : paths) refreshHeld_.erase(path);
    watcher_->stopWatchingPaths(paths);
    clearSkipPathsInside(paths);
}

void FolderWatch::holdFolderUnwatched(const std::string& path) {
    foldersHeldUnwatched_.insert(path);
    stopWatchingFolders({path});
}

void FolderWatch::releaseFolderHeldUnwatched(const std::string& path) {
    auto it = foldersHeldUnwatched_.find(path);
    if (it != foldersHeldUnwatched_.end()) foldersHeldUnwatched_.erase(it);
}

void FolderWatch::clearSkipPathsInside(const std::vector<std::string>& folders) {
    for (auto it = proximateSkipPaths_.begin(); it != proximateSkipPaths_.end();) {
        const bool inside = std::any_of(folders.begin(), folders.end(), [&](const std::string& folder) {
            return isPathAChildOfPath(*it, folder);
        });
        it = inside ? proximateSkipPaths_.erase(it) : std::next(it);
    }
}

void FolderWatch::skipNextChange(const std::optional<std::string>& path) {
    if (!path) return;
    // A configuration file the application has just written: its content
    // becomes the known content, so the write itself is passed over by its
    // digest and an edit by hand that follows, however soon, is noticed.
    if (ConfigurationFileDigests::isConfigurationFileName(lastPathComponent(*path)) &&
        configurationFiles_->takeContentAsKnown(*path))
        return;
    proximateSkipPaths_.insert(*path);
}

void FolderWatch::skipNextChange(const std::string& path, const std::string& contentDigest) {
    if (!ConfigurationFileDigests::isConfigurationFileName(lastPathComponent(path)))
        return skipNextChange(std::optional<std::string>(path));
    configurationFiles_->rememberWrite(path, contentDigest);
}

// ---------------------------------------------------------------- one batch

void FolderWatch::noticeConfigurationFile(const std::string& path) {
    configurationFiles_->check(path, [this](const std::string& edited) {
        modelController_.configFiles().noticedProjectSettingsFileChanged(edited);
    });
}

FileStamp FolderWatch::stampOf(const std::string& path) {
    return FileStamp::of(path, FileStamp::Links::dontFollow);
}

void FolderWatch::noteOwnWrites(const std::vector<std::string>& paths) {
    const auto now = std::chrono::steady_clock::now();
    while (!ownWriteOrder_.empty() && now - std::get<0>(ownWriteOrder_.front()) >= ownWriteMemory) {
        const auto& [noted, path, stamp] = ownWriteOrder_.front();
        // A later write of the path is remembered for its own time.
        if (auto it = ownWrites_.find(path); it != ownWrites_.end() && it->second == stamp) ownWrites_.erase(it);
        ownWriteOrder_.pop_front();
    }
    for (const std::string& path : paths) {
        const FileStamp stamp = stampOf(path);
        if (!stamp.exists) continue;
        ownWrites_[path] = stamp;
        ownWriteOrder_.emplace_back(now, path, stamp);
        for (auto& [root, entry] : catchUps_)
            if (isPathAChildOfPath(path, root)) entry.ownWrites[path] = stamp;
    }
}

bool FolderWatch::isAsABuildLeftIt(const std::string& path) const {
    auto it = ownWrites_.find(path);
    return it != ownWrites_.end() && it->second == stampOf(path);
}

bool FolderWatch::wasHandledRecently(const std::string& path) const {
    if (!recentlyHandledPaths_.count(path)) return false;
    // Handled within the window, but saved again since: not the same change.
    auto stamp = recentlyHandledStamps_.find(path);
    return stamp == recentlyHandledStamps_.end() || stamp->second == stampOf(path);
}

namespace {
std::atomic<std::int64_t> batchTurnMicroseconds{
    std::chrono::duration_cast<std::chrono::microseconds>(Compiler::batchTurn).count()};

std::chrono::steady_clock::time_point endOfBatchTurn() {
    return std::chrono::steady_clock::now() +
           std::chrono::microseconds(batchTurnMicroseconds.load(std::memory_order_relaxed));
}
}  // namespace

void FolderWatch::setBatchTurnForTesting(std::chrono::microseconds turn) {
    batchTurnMicroseconds.store(turn.count(), std::memory_order_relaxed);
}

void FolderWatch::pathWatcherNoticedEvents(FolderWatcher&, const std::vector<FolderChange>& events) {
    // Paused: changes are ignored, and never acted on later (whoever paused
    // refreshes the project afterwards when the model is to learn of them).
    if (paused_ || events.empty()) return;
    auto batch = std::make_unique<PendingBatch>();
    batch->events = events;
    enqueueBatch(std::move(batch));
}

void FolderWatch::enqueueBatch(std::unique_ptr<PendingBatch> batch) {
    batches_.push_back(std::move(batch));
    // A batch behind an unfinished one waits for it; alone, it is acted on
    // at once (a save is one quick block).
    if (workingOnBatches_) return;
    if (batches_.size() == 1 && !batchTurnPosted_)
        workOnBatches();
    else
        scheduleBatchTurn();
}

void FolderWatch::scheduleBatchTurn() {
    if (batchTurnPosted_ || batches_.empty() || batches_.front()->waitingForSettings) return;
    batchTurnPosted_ = true;
    MainLoop::post([alive = alive_, this] {
        if (!alive) return;
        batchTurnPosted_ = false;
        workOnBatches();
    });
}

void FolderWatch::workOnBatches() {
    if (workingOnBatches_) return;
    workingOnBatches_ = true;
    const auto deadline = endOfBatchTurn();
    bool first = true;
    while (!batches_.empty()) {
        if (!first && std::chrono::steady_clock::now() >= deadline) break;
        first = false;
        PendingBatch& batch = *batches_.front();
        if (!workOnBatch(batch, deadline)) break;
        std::unique_ptr<PendingBatch> done = std::move(batches_.front());
        batches_.pop_front();
        finishBatch(*done);
    }
    workingOnBatches_ = false;
    scheduleBatchTurn();
}

bool FolderWatch::workOnBatch(PendingBatch& batch, std::chrono::steady_clock::time_point deadline) {
    // At least one event a turn, so that every batch moves on.
    bool first = true;
    auto timeIsUp = [&] {
        if (first) return first = false;
        return std::chrono::steady_clock::now() >= deadline;
    };
    while (batch.next < batch.events.size()) {
        if (timeIsUp()) return false;
        if (!actOnEvent(batch, batch.events[batch.next])) return false;
        ++batch.next;
    }
    // The handled paths rest for a moment; a later batch sees them so.
    const std::vector<std::pair<std::string, FileStamp>>& stamps = *batch.stamps;
    while (batch.recorded < stamps.size()) {
        if (timeIsUp()) return false;
        const std::size_t end = std::min(stamps.size(), batch.recorded + 64);
        for (; batch.recorded < end; ++batch.recorded) {
            const auto& [path, stamp] = stamps[batch.recorded];
            recentlyHandledPaths_.insert(path);
            recentlyHandledStamps_[path] = stamp;
        }
    }
    return true;
}

bool FolderWatch::waitsForSettingsOf(PendingBatch& batch, LPProject* project) {
    // Once per event: should the file change again while it waited, the
    // insertion reads it itself.
    if (batch.waitedAt == batch.next) return false;
    PendingBatch* waiting = &batch;
    if (!modelController_.readSettingsAhead(project, [alive = alive_, this, waiting] {
            if (!alive || batches_.empty() || batches_.front().get() != waiting) return;
            waiting->waitingForSettings = false;
            scheduleBatchTurn();
        }))
        return false;
    batch.waitingForSettings = true;
    batch.waitedAt = batch.next;
    return true;
}

void FolderWatch::finishBatch(PendingBatch& batch) {
    // What was read for the batches' new items goes once none is left.
    if (batches_.empty()) modelController_.forgetSettingsReadAhead();
    if (ObjectContext* main = modelController_.contexts().mainContext(); main && !batch.changed.empty()) {
        std::vector<LPFile*> files;
        files.reserve(batch.changed.size());
        for (ObjectID id : batch.changed)
            if (LPFile* file = main->objectWithID<LPFile>(id)) files.push_back(file);
        if (!files.empty()) changedFiles_->changeNoticedInFiles(files);
    }
    if (!batch.stamps->empty()) forgetHandledPathsLater(std::move(batch.stamps));
}

void FolderWatch::forgetHandledPathsLater(
    std::shared_ptr<std::vector<std::pair<std::string, FileStamp>>> stamps) {
    const LivenessToken::Watch alive = alive_;
    // A few milliseconds per turn, however many paths the batch handled.
    auto forget = std::make_shared<std::function<void(std::size_t)>>();
    *forget = [alive, this, stamps = std::move(stamps),
               weakForget = std::weak_ptr<std::function<void(std::size_t)>>(forget)](std::size_t from) {
        if (!alive) return;
        const auto deadline = endOfBatchTurn();
        std::size_t i = from;
        for (; i < stamps->size(); ++i) {
            if (i > from && (i - from) % 64 == 0 && std::chrono::steady_clock::now() >= deadline) break;
            const auto& [path, stamp] = (*stamps)[i];
            // A later handling of the path keeps its own window.
            auto current = recentlyHandledStamps_.find(path);
            if (current != recentlyHandledStamps_.end() && !(current->second == stamp)) continue;
            recentlyHandledPaths_.erase(path);
            recentlyHandledStamps_.erase(path);
        }
        if (i < stamps->size())
            if (auto next = weakForget.lock()) MainLoop::post([next, i] { (*next)(i); });
    };
    MainLoop::after(Compiler::recentlyHandledInterval, [forget] { (*forget)(0); });
}

// What an event was decided from: its facts, and the model's objects and
// the places they were read from, for its action.
struct FolderWatch::GatheredChange {
    ChangeFacts facts;
    // The folder being refreshed that holds the path.
    std::map<std::string, std::vector<FolderChange>>::iterator heldBy;
    ModelLookups::Containing found;
    LPFile* writtenByABuild = nullptr;
    std::optional<std::string> wentTo;
    LPFile* renamedOnto = nullptr;
};

FolderWatch::GatheredChange FolderWatch::factsOf(const PendingBatch& batch, const FolderChange& event) {
    GatheredChange change;
    ChangeFacts& facts = change.facts;
    const std::string& path = event.eventPath;
    facts.flags = event.eventFlags;
    facts.path = path;
    facts.modelOpen = modelController_.contexts().mainContext() != nullptr;
    facts.batchHasItemsFoundByRefresh = !batch.foundByRefresh.empty();
    change.heldBy = std::find_if(refreshHeld_.begin(), refreshHeld_.end(), [&](const auto& entry) {
        return isPathAChildOfPath(path, entry.first) || path == entry.first;
    });
    if (change.heldBy != refreshHeld_.end()) {
        const std::size_t kept = change.heldBy->second.size();
        facts.refreshHold = kept < Compiler::maxHeldEvents    ? RefreshHold::keeps
                            : kept == Compiler::maxHeldEvents ? RefreshHold::overflows
                                                              : RefreshHold::overflowed;
    }
    facts.handled = batch.handled.count(path) || wasHandledRecently(path);
    facts.skipped = (batch.skipPaths && batch.skipPaths->count(path)) || proximateSkipPaths_.count(path);
    facts.leftByABuild = isAsABuildLeftIt(path);
    facts.activeOutput = execution_->runner().isActiveOutputPath(path);
    return change;
}

void FolderWatch::gather(ChangeFact fact, PendingBatch& batch, GatheredChange& change) {
    ObjectContext* main = modelController_.contexts().mainContext();
    ChangeFacts& facts = change.facts;
    const std::string& path = facts.path;
    switch (fact) {
        case ChangeFact::item: {
            change.found = ModelLookups::projectContaining(path, true, main);
            ChangedItemFacts& item = facts.item.emplace();
            if (LPFilesystemItem* known = change.found.item) {
                item.found = true;
                item.isFile = asFile(known) != nullptr;
                item.isShadow = known->isShadowItem().value_or(false);
                item.foundByRefresh =
                    std::any_of(batch.foundByRefresh.begin(), batch.foundByRefresh.end(),
                                [&](const auto& found) { return found->count(known->objectID()); });
            } else if (LPProject* project = change.found.project) {
                item.inProject = true;
                item.projectRefreshAsked = batch.refreshAsked.count(project) != 0;
                item.inSkippedFolder = ModelLookups::skippedFolder(path, project, main) != nullptr;
            }
            return;
        }
        case ChangeFact::onDisk:
            facts.onDisk = onDiskAt(path);
            return;
        case ChangeFact::buildWrite:
            change.writtenByABuild = asFile(ModelLookups::projectContaining(path, false, main).item);
            facts.buildWrite =
                BuildWriteFacts{change.writtenByABuild != nullptr,
                                change.writtenByABuild && change.writtenByABuild->outputFullPath() == path};
            return;
        case ChangeFact::whereItWent: {
            LPFilesystemItem* item = change.found.item;
            WhereItWentFacts& went = facts.whereItWent.emplace();
            change.wentTo = FilesystemIndexer::resolveBookmark(item);
            if (!change.wentTo) {
                console_("File-Watcher failed to resolve bookmark data for item at last-known path: " +
                         item->inputFullPath().value_or("Unknown"));
                return;
            }
            went.resolved = true;
            went.samePath = *change.wentTo == path;
            if (went.samePath) return;
            if (asFile(item))
                if (LPFilesystemItem* there =
                        ModelLookups::projectContaining(*change.wentTo, true, main).item;
                    there != item)
                    change.renamedOnto = asFile(there);
            went.ontoKnownFile = change.renamedOnto != nullptr;
            went.indexedThere =
                !went.ontoKnownFile && isIndexedPlaceInProject(*change.wentTo, item->parentProject());
            return;
        }
        case ChangeFact::projectHasRenamedItems:
            if (!batch.projectsWithRenamedItems) {
                batch.projectsWithRenamedItems.emplace();
                for (const FolderChange& other : batch.events) {
                    if (!(other.eventFlags & FolderChangeFlagItemRenamed)) continue;
                    LPFilesystemItem* renamed =
                        ModelLookups::projectContaining(other.eventPath, true, main).item;
                    if (isFileWrittenAnewAtItsName(renamed, other.eventPath)) continue;  // stays where it is
                    if (renamed && renamed->parentProject())
                        batch.projectsWithRenamedItems->insert(renamed->parentProject());
                }
            }
            facts.projectHasRenamedItems = batch.projectsWithRenamedItems->count(change.found.project) != 0;
            return;
    }
}

bool FolderWatch::actOnEvent(PendingBatch& batch, const FolderChange& event) {
    GatheredChange change = factsOf(batch, event);
    for (;;) {
        std::variant<ChangeFact, ChangeAction> decided = classifyChange(change.facts);
        if (const ChangeAction* action = std::get_if<ChangeAction>(&decided))
            return apply(*action, batch, event, change);
        gather(std::get<ChangeFact>(decided), batch, change);
    }
}

void FolderWatch::collect(PendingBatch& batch, LPFile* file) {
    if (file && batch.changedSet.insert(file->objectID()).second) batch.changed.push_back(file->objectID());
}

void FolderWatch::markHandled(PendingBatch& batch, const std::string& path) {
    if (batch.handled.insert(path).second) batch.stamps->emplace_back(path, stampOf(path));
}

void FolderWatch::refreshOnce(PendingBatch& batch, LPProject* project) {
    if (batch.refreshAsked.insert(project).second)
        modelController_.queue().refreshProjectsOrFrameworks({project});
}

void FolderWatch::collectImportersOfLeaving(PendingBatch& batch, LPFilesystemItem* leaving, bool gone) {
    stopRunsOfLeavingItem(leaving, gone);
    std::vector<LPFilesystemItem*> pending{leaving};
    while (!pending.empty()) {
        LPFilesystemItem* item = pending.back();
        pending.pop_back();
        if (!item || item->isDeleted()) continue;
        if (LPFile* file = asFile(item)) {
            for (LPFile* importer : ImportGraphWalks::filesThatImport(file).files) collect(batch, importer);
        } else if (item->isKindOf(LPFolder::entityName())) {
            for (LPFilesystemItem* child : item->childItems()) pending.push_back(child);
        }
    }
}

bool FolderWatch::takeIn(PendingBatch& batch, LPProject* project, const std::string& path) {
    if (waitsForSettingsOf(batch, project)) return false;
    std::optional<std::vector<std::string>> taken = modelController_.insertNewItems(project, path);
    if (!taken) {
        refreshOnce(batch, project);
        return true;
    }
    for (const std::string& takenPath : *taken) markHandled(batch, takenPath);
    return true;
}

bool FolderWatch::apply(const ChangeAction& action, PendingBatch& batch, const FolderChange& event,
                        GatheredChange& change) {
    using Kind = ChangeAction::Kind;
    const std::string& path = event.eventPath;
    LPFilesystemItem* item = change.found.item;
    // A renamed item's old name and the one it went to.
    auto markHandledBothNames = [&] {
        markHandled(batch, path);
        markHandled(batch, *change.wentTo);
    };
    // A file leaving its name (removed, renamed, moved away), or a folder
    // with the files below it: the files built with it are built again, so
    // that their outputs do not stay as they were and their builds say what
    // is missing. Asked before the item leaves the model, with its links.
    // What is gone for good has its runs ended too.
    if (action.leaving != Leaving::no)
        collectImportersOfLeaving(batch, item, action.leaving == Leaving::gone);
    switch (action.kind) {
        case Kind::pass:
            break;
        case Kind::keepForRefresh:
            change.heldBy->second.push_back(event);
            break;
        case Kind::rescanAfterRefresh:
            // Too many to keep: the folder is read again as a whole once
            // watched.
            change.heldBy->second.push_back(FolderChange::eventWithEventId(
                event.eventId, event.eventDate, change.heldBy->first, FolderChangeFlagMustScanSubDirs));
            break;
        case Kind::forgetConfigurationSkip:
            proximateSkipPaths_.erase(path);
            if (batch.skipPaths) batch.skipPaths->erase(path);
            configurationFiles_->forget(path);
            break;
        case Kind::buildWrite:
            if (action.collect) collect(batch, change.writtenByABuild);
            markHandled(batch, path);
            break;
        case Kind::configurationFile:
            noticeConfigurationFile(path);
            break;
        case Kind::remove:
            removals_->remove(item);
            break;
        case Kind::refreshLostChanges:
            modelController_.queue().refreshProjectContainingPath(path);
            markHandled(batch, path);
            break;
        case Kind::savedAnew:
            // It keeps its place and settings, and its bookmark names the
            // new file, so that it is not followed to the old one's new
            // name (a backup the editor may keep).
            if (std::optional<std::vector<std::uint8_t>> alias = bookmarkData(path)) item->setAlias(*alias);
            collect(batch, asFile(item));
            markHandled(batch, path);
            break;
        case Kind::lostTrack:
            removals_->itemLeftItsProject(item, path);
            break;
        case Kind::savedInPlace:
            if (action.collect) collect(batch, asFile(item));
            markHandledBothNames();
            break;
        case Kind::renamedOntoKnownFile:
            // An editor's save through a temporary file whose creation an
            // earlier batch took in: the file keeps its place and settings
            // and is saved; the temporary item goes.
            removals_->remove(item);
            collect(batch, change.renamedOnto);
            markHandledBothNames();
            break;
        case Kind::followRename:
            modelController_.queue().updateEntityForRenamedFilesystemItem(item);
            markHandledBothNames();
            break;
        case Kind::leftProject:
            // The project that received it, if any, hears of the arrival
            // itself.
            removals_->itemLeftItsProject(item, path);
            markHandledBothNames();
            break;
        case Kind::refreshProject:
            refreshOnce(batch, change.found.project);
            break;
        case Kind::takeIn:
            return takeIn(batch, change.found.project, path);
        case Kind::saved:
            collect(batch, asFile(item));
            markHandled(batch, path);
            break;
    }
    return true;
}

bool FolderWatch::isIndexedPlaceInProject(const std::string& path, LPProject* project) {
    LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    std::optional<std::string> rootPath = root ? root->inputFullPath() : std::nullopt;
    if (!rootPath || !isPathAChildOfPath(path, *rootPath) || isIgnoredChangePath(path)) return false;
    return !ModelLookups::skippedFolder(path, project, modelController_.contexts().mainContext());
}

}  // namespace pelorin
