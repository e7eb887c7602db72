/*
 * Turns file changes into builds and runs them. Watcher events arrive in batches, are judged one
 * by one against the model on the main loop, and leave a list of changed files;
 * changeNoticedInFiles works out from the import graph what to build and hands it to the task
 * group runner, which calls back through the hooks installed here to start a file's pipeline. Work
 * that can't happen yet is parked: files while the model is busy or a group writes their output,
 * events while their folder is refreshed. Delayed callbacks hold a weak handle, since they can
 * outlive the compiler.
 */
#include "pipeline/LPCompiler.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <unordered_set>

#include <sys/stat.h>

#include <thread>

#include "indexing/HRXEvents.h"
#include "indexing/ImportLinker.h"
#include "indexing/ItemValidation.h"
#include "indexing/OutputRules.h"
#include "log/AppMessageEntry.h"
#include "log/StandardResult.h"
#include "model/BuildSteps.h"
#include "model/Entities.h"
#include "model/FetchTemplates.h"
#include "model/LPModelController.h"
#include "model/ModelLookups.h"
#include "model/ProjectConfigFile.h"
#include "pipeline/Build.h"
#include "pipeline/BuildScheduler.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/EngineKIT.h"
#include "pipeline/EngineMARKDOWN.h"
#include "pipeline/BundledTools.h"
#include "pipeline/EngineFRAMEWORK.h"
#include "pipeline/EngineHOOK.h"
#include "pipeline/EngineZURB.h"
#include "log/FrameworkActionResult.h"
#include "shared/SpinnerItem.h"
#include "pipeline/ImportGraphWalks.h"
#include "pipeline/LPCompilerDelegate.h"
#include "pipeline/PipelineRuns.h"
#include "pipeline/StagedOutput.h"
#include "pipeline/PlanExecutor.h"
#include "pipeline/StepExecutorRegistry.h"
#include "pipeline/TaskGroupRunner.h"
#include "pipeline/ToolRunner.h"
#include "platform/AsciiCase.h"
#include "platform/AtomicFile.h"
#include "platform/StagedFileName.h"
#include "platform/Dates.h"
#include "platform/Hash.h"
#include "platform/MainLoop.h"
#include "platform/SerialQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/UserDefaults.h"
#include "platform/store/ObjectContext.h"
#include "shared/DefaultsKeys.h"
#include "shared/LPConstants.h"
#include "shared/NeverIndexedNames.h"

namespace pelorin {

namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 2> ignoredSuffixes = {".tmp", ".png.bak"};

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Paths through a name never indexed (version-control and cache folders,
// our own temporary files), logs and source-map references: their events
// are never acted on.
bool isIgnoredPath(std::string_view path) {
    std::string_view last;
    // Walks the components between slashes, an empty one after a trailing slash included, and
    // keeps the last non-empty one, so that "a/debug.log/" is judged by "debug.log". The final
    // component has no slash after it; taking the path's size as its end makes `start` pass the
    // size and ends the loop.
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        std::string_view component = path.substr(start, slash - start);
        if (isNeverIndexedName(component)) return true;
        if (!component.empty()) last = component;
        start = slash + 1;
    }
    return equalsIgnoringASCIICase(last, "debug.log") ||
           last.find("-pn-source-map-reference") != std::string_view::npos;
}

bool isConfigurationFileName(std::string_view name) {
    return equalsIgnoringASCIICase(name, "config.pelorin3") ||
           equalsIgnoringASCIICase(name, ".config.pelorin3");
}

// True when all of `bits` are set. A plain `flags & (a | b)`, used for other tests below, is true
// for either one.
bool has(std::uint64_t flags, std::uint64_t bits) { return (flags & bits) == bits; }

LPFile* asFile(LPFilesystemItem* item) {
    return item && item->isKindOf(LPFile::entityName()) ? static_cast<LPFile*>(item) : nullptr;
}

// Collects files depth first. A subfolder whose shouldIndex is unset counts as not indexed and is
// left out with all that is below it. The folder passed in isn't tested here; the caller does
// that.
void addFilesBelow(LPFolder* folder, std::vector<LPFile*>& files) {
    for (LPFilesystemItem* child : folder->childItems()) {
        if (LPFile* file = asFile(child)) {
            files.push_back(file);
        } else if (child && child->isKindOf(LPFolder::entityName())) {
            auto* sub = static_cast<LPFolder*>(child);
            if (sub->shouldIndex().value_or(false)) addFilesBelow(sub, files);
        }
    }
}

}  // namespace

// A batch of changes from the watcher. A big one (a burst of thousands of
// new files) is acted on a few milliseconds per turn of the main loop, in
// order; what it has seen so far lasts across its turns, so that it ends
// the way it would in one go: each path handled once, the changed files
// noticed together.
struct LPCompiler::PendingBatch {
    std::vector<HRXEvent> events;
    std::size_t next = 0;
    // Items that refreshes which ended after these changes were seen found
    // new: theirs to build.
    std::vector<std::shared_ptr<const std::unordered_set<ObjectID>>> foundByRefresh;
    // The paths to skip inside that folder when it was watched again.
    std::optional<std::multiset<std::string>> skipPaths;
    // Ids in the order noticed, with the set beside them to drop repeats. They are ids rather than
    // pointers because a file may be removed from the model between two turns; finishBatch looks
    // them up again.
    std::vector<ObjectID> changed;
    std::unordered_set<ObjectID> changedSet;
    // Handled paths, stamped when handled, before the builds start, so that
    // a save that lands while they run counts as a change of its own.
    std::unordered_set<std::string> handled;
    // Shared rather than owned, because the forgetting that finishBatch starts goes on after the
    // batch is destroyed.
    std::shared_ptr<std::vector<std::pair<std::string, FileStamp>>> stamps =
        std::make_shared<std::vector<std::pair<std::string, FileStamp>>>();
    // How many of the stamps have been copied into the compiler's recently handled paths; like
    // `next`, it lets the work stop at the end of a turn and resume in a later one.
    std::size_t recorded = 0;
    // A project's skipped folders, found once (a burst of new files asks for
    // each of them) and again once items changed.
    std::map<LPProject*, std::pair<std::uint64_t, std::vector<LPFolder*>>> skippedFolders;
    // Projects this batch has asked to refresh: everything the batch
    // reports was on disk before that refresh reads the folder, so once is
    // enough.
    std::set<LPProject*> refreshAsked;
};

LPCompiler::LPCompiler(LPModelController& modelController) : LPCompiler(modelController, Options{}) {}

// `alive_` points at this object through a shared cell. Callbacks keep a weak reference to the
// cell and test both it and the pointer inside, so one that runs after the destructor finds
// nothing to call. The hooks are installed in the body because they are written into the runner,
// which has to exist by then.
LPCompiler::LPCompiler(LPModelController& modelController, Options options)
    : modelController_(modelController),
      options_(std::move(options)),
      pathWatcher_(std::make_unique<HRXEvents>()),
      configFileDigests_(std::make_unique<SerialQueue>("configuration file digests")),
      hookEngine_(std::make_unique<EngineHOOK>()),
      alive_(std::make_shared<LPCompiler*>(this)) {
    // hardware_concurrency may return 0 when the count can't be told; the floor of 6 covers that
    // as well as small machines. With 4 processors the limit is 6 and the scheduler gets 12; with
    // 16 it is 16 and the scheduler gets 32.
    const int processors = options_.processorCount > 0
                               ? options_.processorCount
                               : static_cast<int>(std::thread::hardware_concurrency());
    maxSimultaneousCompilerActions_ = std::max(processors, 6);
    scheduler_ = std::make_unique<BuildScheduler>(2 * maxSimultaneousCompilerActions_);
    pipelineExecutor_ = std::make_unique<PlanExecutor>(*scheduler_);
    runner_ = std::make_unique<TaskGroupRunner>(*scheduler_, TaskGroupRunner::Hooks{});
    installRunnerHooks();
    registerStepExecutors();
    pathWatcher_->setNotificationLatency(options_.notificationLatency);
    pathWatcher_->setDelegate(this);
    // A removed project's configuration files are new to the compiler if the
    // folder comes back.
    std::weak_ptr<LPCompiler*> weak = alive_;
    removalObservation_ = NotificationCenter::defaultCenter().observe(
        LPModelController::WillRemoveProjectOrFrameworkNotification, nullptr,
        [weak](const Notification& note) {
            auto self = weak.lock();
            const std::string* root = note.get<std::string>("rootFolderPath");
            if (!self || !*self || !root) return;
            (*self)->configFileHashes_.erase(*root + "/config.pelorin3");
            (*self)->configFileHashes_.erase(*root + "/.config.pelorin3");
        });
    busyObservation_ = modelController_.busy().subscribe([this](bool, bool busy) {
        if (!busy) processBusyQueue();
    });
}

// The shared pointer is cleared first, so that callbacks already posted do nothing. The hooks
// capture `this` directly and are emptied for the same reason, and the watcher loses its delegate
// before it is told to stop.
LPCompiler::~LPCompiler() {
    *alive_ = nullptr;
    runner_->hooks() = TaskGroupRunner::Hooks{};
    pathWatcher_->setDelegate(nullptr);
    pathWatcher_->stopWatchingAllPathsAndClearArray(true);
}

void LPCompiler::console(const std::string& line) const {
    if (options_.console)
        options_.console(line);
    else
        std::cerr << line << std::endl;
}

// ---------------------------------------------------------------- watching

void LPCompiler::watchFolder(const std::string& path) {
    // Which project is being built comes from this compiler's own active build or, without one,
    // from what the application bridge reports. destroyActiveBuild therefore clears the active
    // build before it schedules the call to here; otherwise the folder would be refused.
    auto bridge = modelController_.appBridge();
    LPProject* building = activeBuild_ ? activeBuild_->associatedProject()
                          : bridge     ? bridge->projectCurrentlyBuilding()
                                       : nullptr;
    LPProjectRootFolder* root = building ? building->rootFolder() : nullptr;
    const bool isBuilding = root && root->inputFullPath() == path;
    if (isBuilding || isFolderHeldUnwatched(path)) {
        console("Cannot watch path \"" + path + "\" because " +
                (isBuilding ? "that project is currently being built." : "a tool is changing that project."));
        if (isHeldForRefresh(path)) stopWatchingFolders({path});
        return;
    }
    pathWatcher_->startWatchingPaths({path});
    // The hold is taken out of the map before the replay. Left in, it would make actOnEvent put
    // the replayed events straight back into it.
    if (auto held = refreshHeld_.extract(path); !held.empty())
        replayChangesHeldForRefresh(path, std::move(held.mapped()));
    // Has to come after the replay, which first copies this folder's skip paths into its batch.
    clearSkipPathsInside({path});
}

// Keeps the folder watched while a refresh reads it, with its events piling up in refreshHeld_
// until watchFolder replays them. A folder that isn't watched, or that a tool holds unwatched, has
// nothing to keep and is stopped outright. try_emplace leaves events already kept in place when a
// second refresh begins.
void LPCompiler::holdChangesDuringRefresh(const std::string& path) {
    const std::vector<std::string> watched = pathWatcher_->watchedPaths();
    if (isFolderHeldUnwatched(path) || std::find(watched.begin(), watched.end(), path) == watched.end()) {
        stopWatchingFolders({path});
        return;
    }
    refreshHeld_.try_emplace(path);
}

// Copies the paths first, because stopWatchingFolders erases from the map being walked. The kept
// events are dropped, not replayed.
void LPCompiler::endRefreshHolds() {
    std::vector<std::string> left;
    for (const auto& [path, events] : refreshHeld_) left.push_back(path);
    stopWatchingFolders(left);
}

void LPCompiler::replayChangesHeldForRefresh(const std::string& folder, std::vector<HRXEvent> events) {
    ObjectContext* main = modelController_.mainMOC();
    if (!main || pathWatcherIsPaused_ || (events.empty() && batches_.empty())) return;
    // What the refresh found new it builds itself, as the project's
    // settings say; everything else is a change like any other. The items
    // are taken now: the refresh hands them to its builds right after. The
    // same holds for the changes of batches not yet acted on to their end:
    // they were seen before the refresh read the folder.
    auto found = std::make_shared<std::unordered_set<ObjectID>>();
    // The watched folder may be a project's root or lie above several, so a project whose root is
    // the folder or is below it adds its new items. The ids go into one set, which the pending
    // batches and the new one share.
    for (LPProject* project : FetchTemplates::allProjectsAndFrameworks(*main)) {
        LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
        std::optional<std::string> rootPath = root ? root->inputFullPath() : std::nullopt;
        if (!rootPath || (*rootPath != folder && !isPathAChildOfPath(*rootPath, folder))) continue;
        for (LPFilesystemItem* item : project->itemsToProcessAfterRefreshing().toVector())
            if (item) found->insert(item->objectID());
        for (ObjectID id : modelController_.itemsFoundByRefresh(*project)) found->insert(id);
    }
    if (!found->empty())
        for (const std::unique_ptr<PendingBatch>& pending : batches_) pending->foundByRefresh.push_back(found);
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

void LPCompiler::stopWatchingFolder(const std::optional<std::string>& path) {
    if (path) stopWatchingFolders({*path});
}

void LPCompiler::stopWatchingFolders(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    for (const std::string& path : paths) refreshHeld_.erase(path);
    pathWatcher_->stopWatchingPaths(paths);
    clearSkipPathsInside(paths);
}

void LPCompiler::holdFolderUnwatched(const std::string& path) {
    foldersHeldUnwatched_.insert(path);
    stopWatchingFolders({path});
}

// Takes away one entry through its iterator and doesn't start the watching again; watchFolder has
// to be called for that, and it refuses the folder for as long as an entry is left.
void LPCompiler::releaseFolderHeldUnwatched(const std::string& path) {
    auto it = foldersHeldUnwatched_.find(path);
    if (it != foldersHeldUnwatched_.end()) foldersHeldUnwatched_.erase(it);
}

void LPCompiler::clearSkipPathsInside(const std::vector<std::string>& folders) {
    for (auto it = proximateSkipPaths_.begin(); it != proximateSkipPaths_.end();) {
        const bool inside = std::any_of(folders.begin(), folders.end(), [&](const std::string& folder) {
            return isPathAChildOfPath(*it, folder);
        });
        it = inside ? proximateSkipPaths_.erase(it) : std::next(it);
    }
}

void LPCompiler::skipNextChange(const std::optional<std::string>& path) {
    if (!path) return;
    // A configuration file the application has just written: its content
    // becomes the known content, so the write itself is passed over by its
    // digest and an edit by hand that follows, however soon, is noticed.
    if (isConfigurationFileName(lastPathComponent(*path))) {
        // A digest replaces the whole list of known contents. Without one there is nothing to
        // compare an event with, so the old contents are forgotten and the path itself is put down
        // to be skipped.
        if (std::optional<std::string> digest = sha256HexOfFile(*path, ProjectConfigFile::maxFileSize)) {
            configFileHashes_[*path] = {*digest};
            return;
        }
        configFileHashes_.erase(*path);
    }
    proximateSkipPaths_.insert(*path);
}

// For a writer that knows its content. Digests are kept in the order written, so several quick
// writes can be recognised one after another as their events come in. Files other than
// configuration files have no digest handling and are skipped by path.
void LPCompiler::skipNextChange(const std::string& path, const std::string& contentDigest) {
    if (!isConfigurationFileName(lastPathComponent(path))) return skipNextChange(std::optional<std::string>(path));
    std::vector<std::string>& known = configFileHashes_[path];
    // Told before the write lands and again once it did.
    if (!known.empty() && known.back() == contentDigest) return;
    known.push_back(contentDigest);
    // Writes are seen long before this many follow one another unseen.
    constexpr std::size_t kept = 64;
    if (known.size() > kept) known.erase(known.begin(), known.end() - kept);
}

// ---------------------------------------------------------------- one batch

bool LPCompiler::isOwnConfigurationFileWrite(const std::string& path, const std::string& digest) {
    auto known = configFileHashes_.find(path);
    if (known == configFileHashes_.end()) return false;
    std::vector<std::string>& digests = known->second;
    // The matching digest itself stays in the list, because one write can bring more than one
    // event. With A, B and C known, seeing B leaves B and C; if the file then holds A again, that
    // counts as someone else's edit.
    auto seen = std::find(digests.begin(), digests.end(), digest);
    if (seen == digests.end()) return false;
    // One of our writes: what came before it is gone for good.
    digests.erase(digests.begin(), seen);
    return true;
}

void LPCompiler::noticeConfigurationFile(const std::string& path) {
    // The writer posts the digest of what it writes before the file changes;
    // the digest read here is judged on the main thread after that word,
    // which was posted before this read began.
    ++configurationFileChecks_;
    // Hashing happens on a serial queue and the verdict is posted back to the main loop, so just
    // the path, the digest and the weak handle cross threads. The counter raised above comes down
    // in the posted half; isStillWorkingOn reports work for as long as it is above zero.
    std::weak_ptr<LPCompiler*> alive = alive_;
    configFileDigests_->async([alive, path] {
        std::optional<std::string> digest = sha256HexOfFile(path, ProjectConfigFile::maxFileSize);
        MainLoop::post([alive, path, digest = std::move(digest)] {
            auto self = alive.lock();
            if (!self || !*self) return;
            LPCompiler& compiler = **self;
            --compiler.configurationFileChecks_;
            compiler.judgeConfigurationFile(path, digest);
        });
    });
}

void LPCompiler::judgeConfigurationFile(const std::string& path, const std::optional<std::string>& digest) {
    // Without a digest the content can't be compared, so the change is reported to the model
    // controller anyway. A foreign digest becomes the one known content, which keeps a second
    // event for the same edit quiet.
    if (digest) {
        if (isOwnConfigurationFileWrite(path, *digest)) return;
        configFileHashes_[path] = {*digest};
    }
    modelController_.noticedProjectSettingsFileChanged(path);
}

void LPCompiler::setPathWatcherIsPaused(bool paused) { pathWatcherIsPaused_ = paused; }

// Identifies one state of a file. lstat describes a link itself and not its target, and a path it
// can't read yields the default stamp. Times are joined into nanoseconds. The change time and the
// inode take part because a file can be replaced, or have its modification time set back, without
// size and modification time showing it.
LPCompiler::FileStamp LPCompiler::stampOf(const std::string& path) {
    FileStamp stamp;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return stamp;
    stamp.exists = true;
    stamp.size = static_cast<std::uintmax_t>(st.st_size);
    stamp.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changed = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    stamp.inode = static_cast<std::uint64_t>(st.st_ino);
    return stamp;
}

// A path counts as handled just while it is unchanged since: if its stamp on disk differs from the
// recorded one, the event stands for a new save and is acted on.
bool LPCompiler::wasHandledRecently(const std::string& path) const {
    if (!recentlyHandledPaths_.count(path)) return false;
    // Handled within the window, but saved again since: not the same change.
    auto stamp = recentlyHandledStamps_.find(path);
    return stamp == recentlyHandledStamps_.end() || stamp->second == stampOf(path);
}

namespace {
std::atomic<std::int64_t> batchTurnMicroseconds{
    std::chrono::duration_cast<std::chrono::microseconds>(LPCompiler::batchTurn).count()};

std::chrono::steady_clock::time_point endOfBatchTurn() {
    return std::chrono::steady_clock::now() +
           std::chrono::microseconds(batchTurnMicroseconds.load(std::memory_order_relaxed));
}
}  // namespace

void LPCompiler::setBatchTurnForTesting(std::chrono::microseconds turn) {
    batchTurnMicroseconds.store(turn.count(), std::memory_order_relaxed);
}

void LPCompiler::pathWatcherNoticedEvents(HRXEvents&, const std::vector<HRXEvent>& events) {
    // Paused: changes are ignored, and never acted on later (whoever paused
    // refreshes the project afterwards when the model is to learn of them).
    if (pathWatcherIsPaused_ || events.empty()) return;
    auto batch = std::make_unique<PendingBatch>();
    batch->events = events;
    enqueueBatch(std::move(batch));
}

void LPCompiler::enqueueBatch(std::unique_ptr<PendingBatch> batch) {
    batches_.push_back(std::move(batch));
    // A batch behind an unfinished one waits for it; alone, it is acted on
    // at once (a save is one quick block).
    if (workingOnBatches_) return;
    // A size of 1 means that the batch just added is alone. If a turn is already posted, the batch
    // waits for it rather than starting early.
    if (batches_.size() == 1 && !batchTurnPosted_)
        workOnBatches();
    else
        scheduleBatchTurn();
}

void LPCompiler::scheduleBatchTurn() {
    if (batchTurnPosted_ || batches_.empty()) return;
    batchTurnPosted_ = true;
    std::weak_ptr<LPCompiler*> alive = alive_;
    MainLoop::post([alive] {
        auto self = alive.lock();
        if (!self || !*self) return;
        (*self)->batchTurnPosted_ = false;
        (*self)->workOnBatches();
    });
}

void LPCompiler::workOnBatches() {
    if (workingOnBatches_) return;
    // Guards against re-entry: if acting on an event leads back to enqueueBatch, the new batch is
    // merely queued, and the loop below or a later turn picks it up.
    workingOnBatches_ = true;
    const auto deadline = endOfBatchTurn();
    bool first = true;
    while (!batches_.empty()) {
        if (!first && std::chrono::steady_clock::now() >= deadline) break;
        first = false;
        PendingBatch& batch = *batches_.front();
        if (!workOnBatch(batch, deadline)) break;
        // Taken off the queue before it is finished, so that whatever finishBatch sets off sees a
        // queue without it; the local pointer keeps the batch alive until then.
        std::unique_ptr<PendingBatch> done = std::move(batches_.front());
        batches_.pop_front();
        finishBatch(*done);
    }
    workingOnBatches_ = false;
    scheduleBatchTurn();
}

bool LPCompiler::workOnBatch(PendingBatch& batch, std::chrono::steady_clock::time_point deadline) {
    // At least one event a turn, so that every batch moves on.
    bool first = true;
    // Answers no the first time, through the assignment that returns false, and reads the clock
    // after that. Both loops share the flag, so a turn that resumes in the middle of the copying
    // still moves on by at least one block.
    auto timeIsUp = [&] {
        if (first) return first = false;
        return std::chrono::steady_clock::now() >= deadline;
    };
    while (batch.next < batch.events.size()) {
        if (timeIsUp()) return false;
        // The index advances after the event is done. A turn that runs out of time returns before
        // the next event is touched, so none is skipped or acted on twice.
        actOnEvent(batch, batch.events[batch.next]);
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

// The changed files are looked up again by id, and those gone meanwhile fall out. One call for the
// whole batch means that an importer shared by several changed files is built once. The stamps are
// moved out, so the batch's pointer to them is null afterwards.
void LPCompiler::finishBatch(PendingBatch& batch) {
    if (ObjectContext* main = modelController_.mainMOC(); main && !batch.changed.empty()) {
        std::vector<LPFile*> files;
        files.reserve(batch.changed.size());
        for (ObjectID id : batch.changed)
            if (LPFile* file = main->objectWithID<LPFile>(id)) files.push_back(file);
        if (!files.empty()) changeNoticedInFiles(files);
    }
    if (!batch.stamps->empty()) forgetHandledPathsLater(std::move(batch.stamps));
}

// Clears the handled paths again once their window is over. The step function has to post itself
// for another turn, yet holds just a weak reference to itself, since a strong one would form a
// cycle and leak; the scheduled lambdas own it between turns.
void LPCompiler::forgetHandledPathsLater(std::shared_ptr<std::vector<std::pair<std::string, FileStamp>>> stamps) {
    std::weak_ptr<LPCompiler*> alive = alive_;
    // A few milliseconds per turn, however many paths the batch handled.
    auto forget = std::make_shared<std::function<void(std::size_t)>>();
    *forget = [alive, stamps, weakForget = std::weak_ptr<std::function<void(std::size_t)>>(forget)](std::size_t from) {
        auto self = alive.lock();
        if (!self || !*self) return;
        LPCompiler& compiler = **self;
        const auto deadline = endOfBatchTurn();
        std::size_t i = from;
        for (; i < stamps->size(); ++i) {
            if (i > from && (i - from) % 64 == 0 && std::chrono::steady_clock::now() >= deadline) break;
            const auto& [path, stamp] = (*stamps)[i];
            // A later handling of the path keeps its own window.
            auto current = compiler.recentlyHandledStamps_.find(path);
            // A differing stamp means that a later batch handled the path again; the forgetting of
            // that batch will remove it.
            if (current != compiler.recentlyHandledStamps_.end() && !(current->second == stamp)) continue;
            compiler.recentlyHandledPaths_.erase(path);
            compiler.recentlyHandledStamps_.erase(path);
        }
        if (i < stamps->size())
            if (auto next = weakForget.lock()) MainLoop::post([next, i] { (*next)(i); });
    };
    MainLoop::after(recentlyHandledInterval, [forget] { (*forget)(0); });
}

// Runs one event through tests whose order matters: what a refresh builds itself, folders on hold,
// paths just handled, names and paths to skip, and outputs of running groups are dealt with before
// the flags are read. Changed files are merely collected here; finishBatch has them built
// together.
void LPCompiler::actOnEvent(PendingBatch& batch, const HRXEvent& event) {
    ObjectContext* main = modelController_.mainMOC();
    const std::string& path = event.eventPath;
    std::optional<ModelLookups::Containing> lookedUp;
    // The model lookup is done at most once per event and not before it is needed. Unless the
    // batch carries items found by a refresh, an event dropped for its name costs no lookup.
    auto lookUp = [&]() -> const ModelLookups::Containing& {
        if (!lookedUp) lookedUp = ModelLookups::projectContaining(path, true, main);
        return *lookedUp;
    };
    if (!batch.foundByRefresh.empty() && main) {
        if (LPFilesystemItem* item = lookUp().item)
            for (const auto& found : batch.foundByRefresh)
                if (found->count(item->objectID())) return;
    }
    if (!refreshHeld_.empty()) {
        // Changes below a folder being refreshed wait for its end.
        auto folder = std::find_if(refreshHeld_.begin(), refreshHeld_.end(), [&](const auto& entry) {
            return isPathAChildOfPath(path, entry.first) || path == entry.first;
        });
        if (folder != refreshHeld_.end()) {
            std::vector<HRXEvent>& kept = folder->second;
            // Once maxHeldEvents are kept, the next event is replaced by a single rescan marker
            // for the whole folder, which brings the size to one above the limit. From then on
            // neither branch applies and further events are dropped, as the rescan covers them.
            if (kept.size() < maxHeldEvents) {
                kept.push_back(event);
            } else if (kept.size() == maxHeldEvents) {
                // Too many to keep: the folder is read again as a whole
                // once watched.
                kept.push_back(HRXEvent::eventWithEventId(event.eventId, event.eventDate, folder->first,
                                                          HRXEventFlagMustScanSubDirs));
            }
            return;
        }
    }

    const std::uint64_t flags = event.eventFlags;
    const EntityDescription* items = main ? main->model().entity(LPFilesystemItem::entityName()) : nullptr;
    auto isInSkippedFolder = [&](const std::string& path, LPProject* project) {
        // The cached list carries the model's generation for filesystem items. A different number
        // means that items changed since, and the list is fetched again; without the entity it is
        // fetched each time. `main` is dereferenced here, so calls have to come after the test for
        // a null context below.
        const std::uint64_t now = items ? main->generation(*items) : 0;
        auto it = batch.skippedFolders.find(project);
        if (!items || it == batch.skippedFolders.end() || it->second.first != now)
            it = batch.skippedFolders
                     .insert_or_assign(project,
                                       std::make_pair(now, FetchTemplates::allSkippedFoldersInProject(*main, project)))
                     .first;
        for (LPFolder* folder : it->second.second) {
            std::optional<std::string> folderPath = folder->inputFullPath();
            if (folderPath && isPathAChildOfPath(path, *folderPath)) return true;
        }
        return false;
    };
    auto collect = [&](LPFile* file) {
        if (batch.changedSet.insert(file->objectID()).second) batch.changed.push_back(file->objectID());
    };
    auto refresh = [&](LPProject* project) {
        if (batch.refreshAsked.insert(project).second) modelController_.refreshProjectsOrFrameworks({project});
    };
    auto markHandled = [&](const std::string& handledPath) {
        // The stamp is taken at the first handling in the batch and repeats don't renew it, so a
        // save that lands later shows as a difference when another batch compares.
        if (batch.handled.insert(handledPath).second) batch.stamps->emplace_back(handledPath, stampOf(handledPath));
    };

    if (batch.handled.count(path) || wasHandledRecently(path)) return;
    if (std::any_of(ignoredSuffixes.begin(), ignoredSuffixes.end(),
                    [&](std::string_view suffix) { return endsWith(path, suffix); }))
        return;
    // Our own temporary files (a configuration file being written, an
    // output staged beside its place).
    if (AtomicFile::isTemporaryFileName(lastPathComponent(path)) || StagedFileName::writerOf(lastPathComponent(path)))
        return;
    // `skipPaths` is the batch's copy from when the folder was watched again; the live set has let
    // go of those paths since. Paths other than configuration files stay in the set after a match,
    // so that several events from one write are all passed over.
    const bool skippedWhenKept = batch.skipPaths && batch.skipPaths->count(path);
    if (skippedWhenKept || proximateSkipPaths_.count(path)) {
        // A configuration file we removed (its content could not be
        // taken as known): skipped once, so that one made by hand later
        // is noticed.
        if (isConfigurationFileName(lastPathComponent(path))) {
            proximateSkipPaths_.erase(path);
            if (batch.skipPaths) batch.skipPaths->erase(path);
            configFileHashes_.erase(path);
        }
        return;
    }
    // An output that a running group writes. The file is still collected, since others may import
    // it; changeNoticedInFiles decides whether that means building its importers or waiting for
    // the group.
    if (runner_->isActiveOutputPath(path)) {
        if (LPFile* file = asFile(ModelLookups::projectContaining(path, false, main).item)) {
            collect(file);
            markHandled(path);
        }
        return;
    }
    if (isIgnoredPath(path)) return;
    if (isConfigurationFileName(lastPathComponent(path))) {
        noticeConfigurationFile(path);
        return;
    }
    if (!main) return;

    const ModelLookups::Containing found = lookUp();
    LPFilesystemItem* item = found.item;
    std::error_code ec;
    // The branches are tried in this order because one event can carry several flags: a removal
    // wins over a rename, and a rename over a creation.
    if (flags & HRXEventFlagItemRemoved) {
        if (item) removeFromModel(item);
    } else if (flags & (HRXEventFlagRootChanged | HRXEventFlagMustScanSubDirs)) {
        // Changes below the path were lost (the kernel's queue overflowed,
        // or a folder could not be watched): bring the project up to date
        // the way a changed root is.
        modelController_.refreshProjectContainingPath(path);
        markHandled(path);
    } else if ((flags & HRXEventFlagItemRenamed) && (flags & (HRXEventFlagItemIsFile | HRXEventFlagItemIsDir))) {
        if (item) {
            const bool shadow = item->isShadowItem().value_or(false);
            std::optional<std::string> resolved = FilesystemIndexer::resolveBookmark(item);
            if (!resolved) {
                console("File-Watcher failed to resolve bookmark data for item at last-known path: " +
                        item->inputFullPath().value_or("Unknown"));
                // Nowhere to be found: it left the watched folders.
                if (!shadow) itemLeftItsProject(item, path);
                return;
            }
            // If the bookmark leads back to this same path, the item was put in place under its
            // known name, as happens when an editor saves through a temporary file and renames it.
            // A file then counts as changed.
            if (*resolved == path) {
                if (LPFile* file = asFile(item)) collect(file);
            } else if (shadow || isIndexedPlaceInProject(*resolved, item->parentProject())) {
                modelController_.updateEntityForRenamedFilesystemItem(item);
            } else {
                // Moved out of its project, or into a folder the project
                // skips: the item goes (the project that received it, if
                // any, hears of the arrival itself).
                itemLeftItsProject(item, path);
            }
            markHandled(path);
            markHandled(*resolved);
        } else if (found.project && !batch.refreshAsked.count(found.project) &&
                   !isInSkippedFolder(path, found.project) &&
                   fs::symlink_status(path, ec).type() != fs::file_type::not_found) {
            // A path unknown to the model but present on disk is something that moved in. The old
            // name of an item moved away has nothing on disk and starts no refresh. symlink_status
            // looks at a link itself, so a dangling one counts as present.
            refresh(found.project);
        }
    } else if (flags & HRXEventFlagItemCreated) {
        if (item) {
            if (LPFile* file = asFile(item)) {
                collect(file);
                markHandled(path);
            }
        } else if (found.project && !batch.refreshAsked.count(found.project) &&
                   !isInSkippedFolder(path, found.project)) {
            refresh(found.project);
        }
    } else if (has(flags, HRXEventFlagItemIsFile | HRXEventFlagItemModified)) {
        if (LPFile* file = asFile(item)) {
            collect(file);
            markHandled(path);
        }
    }
}

// ---------------------------------------------------------------- changed files

void LPCompiler::autoBuildItemsAffectedDuringProjectRefresh(const std::vector<LPFilesystemItem*>& items) {
    std::vector<LPFile*> files;
    for (LPFilesystemItem* item : items) {
        if (LPFile* file = asFile(item)) {
            files.push_back(file);
        } else if (item && item->isKindOf(LPFolder::entityName())) {
            auto* folder = static_cast<LPFolder*>(item);
            if (folder->shouldIndex().value_or(false)) addFilesBelow(folder, files);
        }
    }
    changeNoticedInFiles(files);
}

void LPCompiler::noticeChangeInFiles(const std::vector<LPFile*>& files) { changeNoticedInFiles(files); }

// Decides what a set of changed files means. Files no longer in the model are dropped, the rest
// waits if the model is busy, imports are relinked, and then the files of the first file's project
// become a build list of themselves and their importers. Files of other projects are set aside and
// handled by calling this again; a call settles at least the one project it started with, so the
// recursion ends.
void LPCompiler::changeNoticedInFiles(const std::vector<LPFile*>& files) {
    std::vector<LPFile*> kept;
    for (LPFile* file : files)
        if (file && !file->isDeleted() && file->context() && file->parentProject()) kept.push_back(file);
    if (kept.empty()) return;
    if (modelController_.isBusy()) {
        for (LPFile* file : kept) busyQueue_.insert(file->objectID());
        return;
    }
    // Every saved file has its imports relinked now, whether it is built
    // or not: what it newly imports takes the action of an imported file at
    // once, and its importers are found from its current statements (a
    // build relinks once more when it starts the file).
    for (LPFile* file : kept) {
        if (shouldManageImportsForFileOfType(file->fileType().value_or(LPFileTypeNotYetKnown)))
            ImportLinker::linkImportsBeforeCompiling(file);
    }

    std::vector<LPFilesystemItem*> toBuild;
    std::set<LPFilesystemItem*> inBuild;
    auto build = [&](LPFile* file) {
        if (file && !file->isDeleted() && inBuild.insert(file).second) toBuild.push_back(file);
    };
    std::vector<LPFile*> otherProjects;
    std::vector<std::string> considered;
    bool injectionAllowed = true;
    bool somethingConsidered = false;
    LPProject* project = nullptr;
    std::int64_t projectUses = 0;

    for (LPFile* file : kept) {
        if (!project) {
            project = file->parentProject();
            projectUses = project->usesSpecialToolsMask().value_or(0);
            // The sidebar follows the project whose files changed, when the
            // user asked for that and something is selected.
            auto bridge = modelController_.appBridge();
            if (bridge &&
                modelController_.userDefaults().boolForKey(DefaultsKeys::autoSwitchSelectedProject)) {
                LPProject* selected = bridge->selectedProjectOrFramework();
                if (selected && selected != project) bridge->selectProjectOrFramework(project);
            }
        } else if (file->parentProject() != project) {
            otherProjects.push_back(file);
            continue;
        }
        const LPFileType type = file->fileType().value_or(LPFileTypeNotYetKnown);
        const bool script = type == LPFileTypeJavaScript || type == LPFileTypeTypeScript;
        if (file->createdByFile()) {
            // An output of the build itself: only what imports it is built.
            ImportGraphWalks::Importers importers = ImportGraphWalks::filesThatImport(file);
            // A loop is no obstacle for scripts, where modules may import one another; for other
            // types it is reported and the importers are left alone.
            if (importers.loops.empty() || script) {
                for (LPFile* importer : importers.files) build(importer);
            } else {
                reportImportLoop(file);
            }
            continue;
        }
        if (std::optional<std::string> output = file->outputFullPath();
            output && runner_->isActiveOutputPath(*output) && !rebuildingNow_.count(file->objectID())) {
            // A running group writes its output: the file changed again after
            // its build started, so it is built once more when that group has
            // finished.
            deferredUntilGroupEnds_.insert(file->objectID());
            somethingConsidered = true;
            continue;
        }
        // A file whose action is ignore isn't built itself, but a change in it still reaches its
        // importers below.
        if (file->outputActionOr(OutputAction::ignore) != OutputAction::ignore) build(file);
        ImportGraphWalks::Importers importers = ImportGraphWalks::filesThatImport(file);
        if (!importers.loops.empty() && !script) {
            reportImportLoop(file);
            somethingConsidered = true;
            continue;
        }
        // Without importers in the graph, files that the change may affect in other ways are
        // looked for instead. For a type other than a stylesheet this also rules out injection,
        // which refreshBrowsers is told.
        if (importers.files.empty()) {
            if (!isFileTypeAStylesheet(type)) injectionAllowed = false;
            importers.files = ImportGraphWalks::filesAffectedByUnlinkedFile(file, modelController_);
        }
        for (LPFile* importer : importers.files) build(importer);
        // Either of the two bits in the project's tool mask is enough. Pages, scripts and files of
        // type Other can hold class names from which Tailwind generates CSS, so a change in one
        // rebuilds the stylesheets that import Tailwind.
        if ((projectUses & 0x80) || (projectUses & 0x200)) {
            if (isFileTypeAPage(type) || isFileTypeAScript(type) || type == LPFileTypeOther)
                for (LPFile* css : modelController_.allActiveCSSFilesThatImportTailwind(project)) build(css);
        }
        if (std::optional<std::string> path = file->inputFullPath()) considered.push_back(*path);
        somethingConsidered = true;
    }

    // The browsers are refreshed from here just when files were considered and none needs
    // building; with something to build, that is left to the task group.
    if (!toBuild.empty()) {
        makeAndExecuteTaskGroup(BuildTaskGroupType::processFiles, toBuild);
    } else if (somethingConsidered && delegate_) {
        delegate_->refreshBrowsers(considered, injectionAllowed);
    }
    if (!otherProjects.empty()) changeNoticedInFiles(otherProjects);
    // The group that wrote their outputs may have finished already (its
    // output paths stay marked for a moment after): nothing is left to wait
    // for.
    if (!deferredUntilGroupEnds_.empty()) {
        const auto& groups = runner_->activeTaskGroups();
        // A group counts as running until its finalization starts, and its finished hook will then
        // call rebuildDeferredFiles. With none running there is no such hook to wait for, so the
        // call is posted here.
        const bool groupRunning = std::any_of(
            groups.begin(), groups.end(), [](const auto& group) { return !group->finalizationHasStarted(); });
        if (!groupRunning) {
            std::weak_ptr<LPCompiler*> alive = alive_;
            MainLoop::post([alive] {
                if (auto self = alive.lock(); self && *self) (*self)->rebuildDeferredFiles();
            });
        }
    }
}

void LPCompiler::rebuildDeferredFiles() {
    if (deferredUntilGroupEnds_.empty()) return;
    ObjectContext* main = modelController_.mainMOC();
    std::set<ObjectID> deferred;
    // Swapped out first: files put off again during the call below land in the emptied set and not
    // in the one being walked.
    deferred.swap(deferredUntilGroupEnds_);
    if (!main) return;
    std::vector<LPFile*> files;
    for (ObjectID id : deferred)
        if (LPFile* file = main->objectWithID<LPFile>(id)) files.push_back(file);
    // The group that wrote their outputs has ended; its output paths stay
    // marked a moment longer against the echo of its own writes, which is
    // no reason to pass these over.
    rebuildingNow_ = std::move(deferred);
    // For the length of this call rebuildingNow_ switches off the deferral test in
    // changeNoticedInFiles for these ids. Without it they would be put off again for as long as
    // the output path stays marked.
    changeNoticedInFiles(files);
    rebuildingNow_.clear();
}

void LPCompiler::reportImportLoop(LPFile* file) {
    LPProject* project = file->parentProject();
    std::shared_ptr<AppMessageEntry> entry = AppMessageEntry::resultWithTitle(
        file->inputAbbreviatedPath().value_or("Unknown File"),
        "The file \"" + file->inputFilename().value_or("Unknown File") +
            "\" changed and Pelorin attempted to determine which other files import it. However, during that "
            "process "
            "an infinite import loop was detected. You must fix this loop before compiling can continue.",
        project ? project->displayValue().value_or("Unknown Project") : "Unknown Project");
    entry->setResultType(LPCompilerResultType::error);
    if (delegate_) delegate_->logAppMessage(entry, true, true);
}

std::shared_ptr<BuildTaskGroup> LPCompiler::makeAndExecuteTaskGroup(
    BuildTaskGroupType type, const std::vector<LPFilesystemItem*>& items) {
    if (items.empty()) return nullptr;
    return runner_->makeAndExecuteTaskGroup(type, items);
}

// Decides whether a moved item may stay in the model: the place has to be below the project's
// root, must not run through an ignored name, and must not lie in a skipped folder. A project
// without a root path has no such place.
bool LPCompiler::isIndexedPlaceInProject(const std::string& path, LPProject* project) {
    LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    std::optional<std::string> rootPath = root ? root->inputFullPath() : std::nullopt;
    if (!rootPath || !isPathAChildOfPath(path, *rootPath) || isIgnoredPath(path)) return false;
    return !ModelLookups::skippedFolder(path, project, modelController_.mainMOC());
}

void LPCompiler::itemLeftItsProject(LPFilesystemItem* item, const std::string& path) {
    // Read before the removal, after which the item may no longer lead to its project.
    LPProject* project = item->parentProject();
    removeFromModel(item);
    // Something else took its name meanwhile: the project learns what.
    std::error_code ec;
    if (project && !project->isDeleted() && fs::symlink_status(path, ec).type() != fs::file_type::not_found)
        modelController_.refreshProjectsOrFrameworks({project});
}

void LPCompiler::removeFromModel(LPFilesystemItem* item) {
    // A batch of the model controller may be changing these items in its
    // work context: the removal waits for it, so that neither side's
    // changes are lost to the other's.
    if (modelController_.isBusy()) {
        pendingRemovals_.insert(item->objectID());
        return;
    }
    modelController_.removeFilesystemItems({item});
}

void LPCompiler::processPendingRemovals() {
    if (pendingRemovals_.empty()) return;
    ObjectContext* main = modelController_.mainMOC();
    std::set<ObjectID> queued;
    queued.swap(pendingRemovals_);
    if (!main) return;
    std::vector<LPFilesystemItem*> items;
    std::error_code ec;
    for (ObjectID id : queued) {
        auto* item = main->objectWithID<LPFilesystemItem>(id);
        if (!item || item->isDeleted() || !item->context()) continue;
        // What the batch found on disk again (at its old or a new path)
        // stays.
        std::optional<std::string> path = item->inputFullPath();
        // Checked against the disk, since the wait may have outdated the removal. symlink_status
        // doesn't follow links, so a link whose target is missing counts as present and its item
        // stays.
        if (path && fs::symlink_status(*path, ec).type() != fs::file_type::not_found) continue;
        items.push_back(item);
    }
    if (!items.empty()) modelController_.removeFilesystemItems(items);
}

void LPCompiler::processBusyQueue() {
    // Removals go first, so that a queued file removed here is not built afterwards.
    processPendingRemovals();
    if (busyQueue_.empty()) return;
    ObjectContext* main = modelController_.mainMOC();
    std::set<ObjectID> queued;
    queued.swap(busyQueue_);
    if (!main) return;
    std::vector<LPFile*> files;
    for (ObjectID id : queued)
        if (LPFile* file = main->objectWithID<LPFile>(id)) files.push_back(file);
    changeNoticedInFiles(files);
}

// ---------------------------------------------------------------- runs

namespace {

// A free coroutine that takes its arguments by value, so that they live in its frame across
// suspension. Had the lambda in registerStepExecutors been the coroutine itself, its captures
// would belong to the lambda object and could be gone on resuming.
Task<KitCompileStatementOutcome> processForKitCompileStatement(std::weak_ptr<LPCompiler*> alive, std::string path,
                                                               std::shared_ptr<BuildTaskGroup> group) {
    auto self = alive.lock();
    if (!self || !*self) co_return KitCompileStatementOutcome::producedNothing();
    Task<KitCompileStatementOutcome> processing =
        (*self)->processFileForKitCompileStatement(std::move(path), std::move(group));
    co_return co_await processing;
}

}  // namespace

// The step executors get the services they need as callbacks through the weak handle, and not the
// compiler itself. The Markdown engine is made here and shared: the compiler keeps one reference
// and the registry is given another.
void LPCompiler::registerStepExecutors() {
    std::weak_ptr<LPCompiler*> alive = alive_;
    StepExecutorRegistry::CompilerServices services;
    services.skipNextChange = [alive](const std::string& path) {
        if (auto self = alive.lock(); self && *self) (*self)->skipNextChange(path);
    };
    services.processFileForKitCompileStatement = [alive](std::string path, std::shared_ptr<BuildTaskGroup> group) {
        return processForKitCompileStatement(alive, std::move(path), std::move(group));
    };
    markdownEngine_ = std::make_shared<EngineMARKDOWN>();
    services.markdownEngine = markdownEngine_;
    StepExecutorRegistry::registerEngines(*pipelineExecutor_, std::move(services));
}

// Compiles one file on behalf of a statement in another and waits for the result. The file's
// settings come from the model, so a path that isn't in it, or that has no output path, is
// answered with an explanation instead of a build.
Task<KitCompileStatementOutcome> LPCompiler::processFileForKitCompileStatement(
    std::string path, std::shared_ptr<BuildTaskGroup> askingGroup) {
    LPFile* file = ModelLookups::file(path, modelController_.mainMOC());
    if (!file)
        co_return KitCompileStatementOutcome::unavailable(
            "The file at \"" + path +
            "\" cannot be compiled because it is not in any Pelorin Project or Framework. This is required so that "
            "Pelorin knows which settings to use for the file.");
    const std::optional<std::string> output = file->outputFullPath();
    if (!output || output->empty())
        co_return KitCompileStatementOutcome::unavailable(
            "The file at \"" + path +
            "\" cannot be compiled because it has no Output Path set. Set an Output Path on this file, then try "
            "again.");
    // Adds this output to the asking group's paths before the partial build starts, so that the
    // write about to happen is already known as the output of a running group.
    if (askingGroup) runner_->addOutputPath(*askingGroup, *output);
    const bool keepsNoOutput = file->outputActionOr(OutputAction::process) == OutputAction::ignore;
    Task<std::shared_ptr<BuildTaskGroup>> building = runner_->makeAndExecutePartialBuildTaskGroup(file);
    std::shared_ptr<BuildTaskGroup> group = co_await building;
    if (!group) co_return KitCompileStatementOutcome::producedNothing();

    // Stays at producedNothing unless the group has a first result and that result names an output
    // file.
    KitCompileStatementOutcome outcome = KitCompileStatementOutcome::producedNothing();
    std::shared_ptr<StandardResult> result;
    if (!group->associatedResultNodes().empty())
        result = std::dynamic_pointer_cast<StandardResult>(group->associatedResultNodes().front());
    if (result && result->fullPathOfOutputFile()) {
        const LPCompilerResultType type = result->resultType();
        if (type == LPCompilerResultType::error) {
            outcome = KitCompileStatementOutcome::failed(result->coalescedResultMessagesForUI());
        } else {
            std::optional<std::string> warning;
            if (type == LPCompilerResultType::warning || type == LPCompilerResultType::none)
                warning = result->coalescedResultMessagesForUI();
            std::optional<std::string> bytes;
            // For a file whose action is ignore the bytes are read into memory and passed along
            // with the path. This has to come before the clean-up of partial outputs below.
            if (keepsNoOutput) bytes = RegularFile::read(*result->fullPathOfOutputFile(), EngineKIT::maxInputSize);
            outcome = KitCompileStatementOutcome::succeeded(*result->fullPathOfOutputFile(), std::move(bytes),
                                                            std::move(warning));
        }
    }
    group->cleanupPartialOutputFiles();
    co_return outcome;
}

// Fills in the runner's callbacks. They may capture `this`, because the destructor empties them
// before the members go; work that ends at some later time, such as a user's script, goes through
// the weak handle instead.
void LPCompiler::installRunnerHooks() {
    TaskGroupRunner::Hooks& hooks = runner_->hooks();
    hooks.startFileRun = [this](BuildTaskGroup& group, LPFile* file,
                                const std::shared_ptr<StandardResult>& result) {
        return startFileRun(group, file, result);
    };
    hooks.prepareFile = [](BuildTaskGroup& group, LPFile* file, StandardResult& result) {
        if (file) EngineHOOK::determineHooksToRun(*file, group.sortedProjectHooks(), result);
        if (file && shouldManageImportsForFileOfType(file->fileType().value_or(LPFileTypeNotYetKnown)))
            ImportLinker::linkImportsBeforeCompiling(file);
    };
    hooks.runBuildStep = [this](BuildTaskGroup& group) {
        std::weak_ptr<LPCompiler*> alive = alive_;
        hookEngine_->runBuildStep(group.shared_from_this(),
                                  [alive](const std::shared_ptr<BuildTaskGroup>& finished,
                                          const std::shared_ptr<AppMessageEntry>& entry) {
                                      if (auto self = alive.lock(); self && *self)
                                          (*self)->runner_->didFinishRunningUserScript(finished, entry);
                                  });
    };
    hooks.processedFile = [this](BuildTaskGroup& group, const std::shared_ptr<StandardResult>& result) {
        if (delegate_) delegate_->compilerProcessedFile(group, result);
    };
    hooks.finishedProcessingTaskGroup = [this](BuildTaskGroup& group) {
        // Posted rather than called, so that the runner completes what it is doing with this group
        // before new groups start.
        if (!deferredUntilGroupEnds_.empty()) {
            std::weak_ptr<LPCompiler*> alive = alive_;
            MainLoop::post([alive] {
                if (auto self = alive.lock(); self && *self) (*self)->rebuildDeferredFiles();
            });
        }
        if (delegate_) delegate_->compilerFinishedProcessingTaskGroup(group);
    };
    hooks.buildAborted = [this](TaskGroupParentBuild& parent) {
        if (auto* build = dynamic_cast<Build*>(&parent); build && delegate_)
            delegate_->compilerDidAbortBuild(*build);
    };
    hooks.buildFinished = [this](TaskGroupParentBuild& parent) {
        auto* build = dynamic_cast<Build*>(&parent);
        // The delegate hears of the end while the build is still the active one;
        // destroyActiveBuild comes last and arranges for the folder to be watched again.
        if (build && delegate_) delegate_->compilerFinishedBuild(*build);
        if (build && build->associatedProject() && !build->associatedProject()->isDeleted())
            build->associatedProject()->setLastBuiltDate(dateNow());
        destroyActiveBuild();
    };
    hooks.buildEnded = [this](TaskGroupParentBuild&) { destroyActiveBuild(); };
    hooks.pushSpinnerItem = [this](const std::shared_ptr<SpinnerItem>& item) {
        if (delegate_) delegate_->pushSpinnerItem(item);
    };
    hooks.popSpinnerItem = [this](const std::shared_ptr<SpinnerItem>& item, bool removeImmediately) {
        if (delegate_) delegate_->popSpinnerItem(item, removeImmediately);
    };
    hooks.logAppMessage = [this](std::shared_ptr<AppMessageEntry> entry, bool bringLogForward, bool beep) {
        if (delegate_) delegate_->logAppMessage(entry, bringLogForward, beep);
    };
}

std::size_t LPCompiler::activeTaskCount() const { return scheduler_->activeReservationCount(); }

bool LPCompiler::startFileRun(BuildTaskGroup& group, LPFile* file,
                              const std::shared_ptr<StandardResult>& result) {
    // Without a prepared run, false tells the runner that nothing was started, and no reservation
    // is made. Otherwise the reservation begins before the pipeline, at the cost the plan names,
    // and its token travels in the result to runPipeline, which ends it. The detached task then
    // goes on by itself.
    std::optional<PreparedRun> run = PipelineRuns::prepare(file, group, *result);
    if (!run) return false;
    result->setReservationToken(scheduler_->beginStep(run->plan.reservationCost()));
    Task<void> running = runPipeline(std::move(*run), file, group.shared_from_this(), result);
    running.detach();
    return true;
}

// Runs one file's plan to its end and hands the result to the runner. `run`, `group` and `result`
// are taken by value, so the coroutine frame keeps them alive after startFileRun has returned.
Task<void> LPCompiler::runPipeline(PreparedRun run, LPFile* file, std::shared_ptr<BuildTaskGroup> group,
                                   std::shared_ptr<StandardResult> result) {
    std::weak_ptr<LPCompiler*> alive = alive_;
    Task<bool> executing = pipelineExecutor_->execute(run.plan, run.file, run.project, group, result,
                                                      BuildSlot::held(), {}, run.stagedOutput);
    co_await executing;
    PipelineRuns::discardScratchFolder(run.scratchFolder);
    // What was staged is in place or gone: the output is at its own name.
    run.stagedOutput.reset();
    if (!run.plan.stagedOutputPath.empty())
        group->setPlannedOutputPath(run.file.inputPath, run.plan.outputPath);
    // Discarding the scratch folder and the staged output needs no compiler and is done in either
    // case. From here on members are used, so a compiler destroyed during the wait ends the run at
    // this point.
    auto self = alive.lock();
    if (!self || !*self) co_return;
    if (result->reservationToken() != 0) {
        // The reservation is given back before the runner hears of the end, so that a file it
        // starts next finds the capacity free. Zero marks a token already spent.
        scheduler_->endStep(result->reservationToken());
        result->setReservationToken(0);
    }
    runner_->finishedCompilingFile(file, group, result);
}

// ---------------------------------------------------------------- builds

bool LPCompiler::hasActiveTaskGroups(const std::string& projectRootPath) const {
    return runner_->hasActiveTaskGroups(projectRootPath);
}

bool LPCompiler::hasActiveTaskGroups() const { return runner_->hasActiveTaskGroups(); }

std::uint64_t LPCompiler::taskGroupMark() const { return runner_->registeredGroupCount(); }

// Pending batches and configuration checks count whatever the files, since their outcome isn't
// known yet. Groups are told apart by serial: with `from` 3 and `until` 5, group 3 is ignored, 4
// and 5 count whatever they hold, and 6 counts when it holds one of the files.
bool LPCompiler::isStillWorkingOn(const std::vector<LPFile*>& files, std::uint64_t from, std::uint64_t until) const {
    if (!batches_.empty() || configurationFileChecks_ > 0) return true;
    for (LPFile* file : files) {
        if (!file) continue;
        if (busyQueue_.count(file->objectID()) || deferredUntilGroupEnds_.count(file->objectID())) return true;
    }
    for (const auto& group : runner_->activeTaskGroups()) {
        if (group->hasFinished() || group->serial() <= from) continue;
        if (group->serial() <= until) return true;
        if (std::any_of(files.begin(), files.end(), [&](LPFile* file) { return group->holdsItem(file); })) return true;
    }
    return false;
}

bool LPCompiler::hasRunningTaskGroups(const std::string& projectRootPath) const {
    return runner_->hasRunningTaskGroups(projectRootPath);
}

bool LPCompiler::hasRunningTaskGroups() const { return runner_->hasRunningTaskGroups(); }

bool LPCompiler::startBuild(const std::shared_ptr<Build>& build) {
    // One build at a time. The conditions are all checked before activeBuild_ is set, so a false
    // result means that nothing was started or stopped.
    if (activeBuild_ || !build) return false;
    LPProject* project = build->associatedProject();
    LPProjectRootFolder* root = project ? project->rootFolder() : nullptr;
    std::optional<std::string> rootPath = root ? root->inputFullPath() : std::nullopt;
    LPProjectSettings* settings = project ? project->settings() : nullptr;
    if (!rootPath || !settings) return false;

    activeBuild_ = build;
    // The marker holds the root path for as long as the build is active; destroyActiveBuild
    // removes it. A failed write is reported on the console and doesn't stop the build.
    if (!buildMarkerPath_.empty()) {
        std::string error;
        if (!AtomicFile::write(buildMarkerPath_, *rootPath + "\n", &error)) console("Build marker: " + error);
    }
    if (delegate_) delegate_->pushSpinnerItem(build->spinnerItem());
    // The build's own writes start nothing.
    stopWatchingFolders({*rootPath});
    if (delegate_) delegate_->compilerWillBeginBuild(*build);

    std::optional<std::string> folderName = settings->buildFolderName();
    if (settings->gitIgnoreBuildFolder().value_or(false) && !settings->cleanBuild().value_or(false) &&
        folderName && !folderName->empty()) {
        if (std::optional<std::string> folder = OutputRules::buildFolderPath(settings, *rootPath)) {
            std::error_code ec;
            fs::create_directories(*folder, ec);
            // The content makes Git ignore the whole folder except this file. A folder that can't
            // be created is passed over and the build goes on.
            if (!ec) AtomicFile::write(fs::path(*folder) / ".gitignore", "*\n!.gitignore");
        }
    }

    // A build without a first group is over at once; the result is still true, since the build was
    // accepted.
    if (std::shared_ptr<BuildTaskGroup> first = build->nextTaskGroupToProcess())
        runner_->beginExecutingTaskGroup(first);
    else
        destroyActiveBuild();
    return true;
}

void LPCompiler::destroyActiveBuild() {
    // Moved into a local, so that activeBuild_ is already empty when the delayed watchFolder asks
    // for it. Both buildFinished and buildEnded come here; a second call finds no build and
    // returns without scheduling another rewatch.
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
    std::weak_ptr<LPCompiler*> alive = alive_;
    // The path is copied into the callback, as the project may be removed before the delay is
    // over.
    MainLoop::after(rewatchDelayAfterBuild, [alive, path = *rootPath] {
        if (auto self = alive.lock(); self && *self) (*self)->watchFolder(path);
    });
}

// ---------------------------------------------------------------- framework installs

EngineFRAMEWORK& LPCompiler::frameworksEngine() {
    if (!frameworksEngine_) frameworksEngine_ = std::make_unique<EngineFRAMEWORK>(BundledTools::enginesFolder());
    return *frameworksEngine_;
}

EngineZURB& LPCompiler::zurbEngine() {
    if (!zurbEngine_) zurbEngine_ = std::make_unique<EngineZURB>();
    return *zurbEngine_;
}

// Opens a group for an action that runs outside the usual file pipeline: it is registered and its
// spinner shown, but nothing is started in it here. Whoever gets it has to bring it to
// finishedFrameworkActionFromTaskGroup, which finalizes it. Null means that the project is
// missing, deleted or without a root path, or that no group could be made.
std::shared_ptr<BuildTaskGroup> LPCompiler::beginFrameworkGroup(BuildTaskGroupType type, LPProject* project) {
    LPProjectRootFolder* root = project && !project->isDeleted() ? project->rootFolder() : nullptr;
    if (!root || !root->inputFullPath()) return nullptr;
    std::shared_ptr<BuildTaskGroup> group = BuildTaskGroup::makeForProject(type, project);
    if (!group) return nullptr;
    runner_->registerTaskGroup(group);
    if (auto item = group->spinnerItem()) {
        item->setMessage(PackageFrameworkActions::frameworkStartMessage(type));
        if (delegate_) delegate_->pushSpinnerItem(item);
    }
    return group;
}

namespace {

template <class Install>
bool startSassLibraryInstall(LPCompiler& compiler, std::weak_ptr<LPCompiler*> alive,
                             std::shared_ptr<BuildTaskGroup> group, Install install) {
    // Tested before `install` runs, because the callers' lambdas dereference the project;
    // beginFrameworkGroup has already returned null for a null one.
    if (!group) return false;
    install(compiler.frameworksEngine(), [alive, group](std::shared_ptr<FrameworkActionResult> result) {
        if (auto self = alive.lock(); self && *self) (*self)->finishedFrameworkActionFromTaskGroup(group, result);
    });
    return true;
}

}  // namespace

bool LPCompiler::bourbonInstallFiles(const std::string& folder, LPProject* project) {
    // The lambda may capture by reference, because startSassLibraryInstall calls it before
    // returning. What can outlive the call is `done`, which carries its own copies of the group
    // and the weak handle.
    return startSassLibraryInstall(*this, alive_, beginFrameworkGroup(BuildTaskGroupType::installBourbon, project),
                                   [&](EngineFRAMEWORK& engine, EngineFRAMEWORK::Finished done) {
                                       engine.installBourbonFiles(folder, *project, std::move(done));
                                   });
}

bool LPCompiler::bittersInstallFiles(const std::string& folder, LPProject* project) {
    return startSassLibraryInstall(*this, alive_, beginFrameworkGroup(BuildTaskGroupType::installBitters, project),
                                   [&](EngineFRAMEWORK& engine, EngineFRAMEWORK::Finished done) {
                                       engine.installBittersFiles(folder, *project, std::move(done));
                                   });
}

bool LPCompiler::susyInstallFiles(SusyVersion version, const std::string& folder, LPProject* project) {
    return startSassLibraryInstall(*this, alive_, beginFrameworkGroup(BuildTaskGroupType::installSusy, project),
                                   [&](EngineFRAMEWORK& engine, EngineFRAMEWORK::Finished done) {
                                       engine.installSusyFiles(version, folder, *project, std::move(done));
                                   });
}

bool LPCompiler::zurbInstallFoundation(FoundationInstallType kind, LPProject* project, bool deleteAllExistingItems) {
    std::shared_ptr<BuildTaskGroup> group =
        beginFrameworkGroup(PackageFrameworkActions::foundationGroupType(kind), project);
    if (!group) return false;
    // The many new files start no builds while the install runs.
    const std::string held = *project->rootFolder()->inputFullPath();
    holdFolderUnwatched(held);
    std::weak_ptr<LPCompiler*> alive = alive_;
    // In the callback the hold is released before the group is finished, since finishing calls
    // watchFolder, which refuses a folder still held.
    zurbEngine().installFoundation(kind, *project, deleteAllExistingItems, group->launchEnvironment(),
                                   [alive, group, held](std::shared_ptr<FrameworkActionResult> result) {
                                       if (auto self = alive.lock(); self && *self) {
                                           (*self)->releaseFolderHeldUnwatched(held);
                                           (*self)->finishedFrameworkActionFromTaskGroup(group, result);
                                       }
                                   });
    return true;
}

void LPCompiler::finishedFrameworkActionFromTaskGroup(const std::shared_ptr<BuildTaskGroup>& group,
                                                      const std::shared_ptr<FrameworkActionResult>& result) {
    if (!group || !result) return;
    const BuildTaskGroupType type = group->groupType();
    if (std::optional<ActionEndWording> end = PackageFrameworkActions::frameworkEnd(type, result->resultType())) {
        group->setActivityMessage(end->message);
        if (end->skipBrowserRefresh) group->setSkipBrowserRefresh(true);
    }
    LPProject* project = group->associatedProject();
    const bool usable = project && !project->isDeleted();
    // What the install wrote joins the project's model (before the delegate
    // hears of the end, so that what it does waits for this).
    if (usable && result->resultType() != LPCompilerResultType::error)
        modelController_.refreshProjectsOrFrameworks({project});
    // A Foundation install had the watching of its folder stopped, so it is started again here for
    // an enabled project, whatever the type of the result. The other installs left the folder
    // watched and need no such step.
    if (std::optional<FoundationInstallType> kind = PackageFrameworkActions::foundationInstallKind(type)) {
        if (delegate_) delegate_->compilerInstalledZurbFoundation(result, *kind);
        if (!result->associatedProjectFullPath().empty() && usable && project->enabled().value_or(false))
            watchFolder(result->associatedProjectFullPath());
    } else if (delegate_) {
        delegate_->compilerPerformedFrameworkAction(result);
    }
    // Comes last, once the model, the delegate and the watching have been seen to: this closes the
    // group that beginFrameworkGroup registered.
    runner_->finalizeTaskGroup(group);
}

}  // namespace pelorin
