#pragma once
// The application's one build coordinator. It owns the folder watcher, the
// build scheduler, the plan executor with its step executors and the task
// groups' runner. It watches and unwatches project folders for the model
// controller and turns each batch of changes into model work (removed,
// renamed and new items, folders whose changes were lost, configuration
// files edited outside the application) and into builds: every changed file
// and the files that import it go into one task group per project, held
// back while the model is busy. It runs whole-project builds one at a time
// and reports files, groups and builds to its delegate. Main thread only.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "indexing/HRXEvent.h"
#include "pipeline/BuildTaskGroupType.h"
#include "pipeline/KitEnvironment.h"
#include "pipeline/PackageFrameworkActions.h"
#include "platform/Subscription.h"
#include "platform/Task.h"
#include "platform/store/ManagedObject.h"

namespace pelorin {

class SerialQueue;

class Build;
class BuildScheduler;
class BuildTaskGroup;
class EngineMARKDOWN;
class EngineFRAMEWORK;
class EngineHOOK;
class EngineZURB;
class FrameworkActionResult;
class HRXEvents;
class LPCompilerDelegate;
class LPFile;
class LPFilesystemItem;
class LPModelController;
class LPProject;
class PlanExecutor;
class StandardResult;
class TaskGroupRunner;
struct PreparedRun;

class LPCompiler : public HRXEventListenerProtocol {
  public:
    // How long a handled path is not acted on again.
    static constexpr std::chrono::milliseconds recentlyHandledInterval{1500};

    struct Options {
        // Coalescing delay of the watcher (seconds).
        double notificationLatency = 0.1;
        // Diagnostic lines; standard error when empty.
        std::function<void(const std::string&)> console;
        // Processors to size the scheduler by; the machine's when 0.
        int processorCount = 0;
    };

    LPCompiler(LPModelController& modelController, Options options);
    explicit LPCompiler(LPModelController& modelController);
    ~LPCompiler() override;
    LPCompiler(const LPCompiler&) = delete;
    LPCompiler& operator=(const LPCompiler&) = delete;

    HRXEvents& pathWatcher() { return *pathWatcher_; }

    // Not owned; told about files, groups and builds. May be null.
    void setDelegate(LPCompilerDelegate* delegate) { delegate_ = delegate; }
    LPCompilerDelegate* delegate() const { return delegate_; }

    BuildScheduler& scheduler() { return *scheduler_; }
    PlanExecutor& pipelineExecutor() { return *pipelineExecutor_; }
    TaskGroupRunner& taskGroupRunner() { return *runner_; }
    // The one Markdown engine of the run (its service starts on first use);
    // the Markdown step and display rendering share it.
    const std::shared_ptr<EngineMARKDOWN>& markdownEngine() const { return markdownEngine_; }
    // How many tool actions may run at once (the larger of the processor
    // count and 6); the scheduler's budget is twice that.
    int maxSimultaneousCompilerActions() const { return maxSimultaneousCompilerActions_; }
    // File chains admitted by the scheduler and not yet released.
    std::size_t activeTaskCount() const;

    // The single switch that stops reacting to file changes: every batch
    // the watcher delivers while it is on is dropped whole, and nothing is
    // replayed when it is switched off.
    bool pathWatcherIsPaused() const { return pathWatcherIsPaused_; }
    void setPathWatcherIsPaused(bool paused);
    // Changes kept for a folder being refreshed beyond this many are
    // replaced by one that has the folder read again.
    static constexpr std::size_t maxHeldEvents = 100000;

    // Starts watching the folder; skip entries inside it are cleared.
    void watchFolder(const std::string& path);
    void stopWatchingFolder(const std::optional<std::string>& path);
    // Stops watching the folders; skip entries inside them are cleared.
    void stopWatchingFolders(const std::vector<std::string>& paths);
    // Stops watching a project folder that a tool (npm, a framework
    // install) rewrites, and keeps it unwatched, whoever asks to watch it
    // meanwhile (a refresh of the project), until each hold is released.
    // Releasing does not watch the folder again: the caller decides.
    void holdFolderUnwatched(const std::string& path);
    void releaseFolderHeldUnwatched(const std::string& path);
    bool isFolderHeldUnwatched(const std::string& path) const { return foldersHeldUnwatched_.count(path) > 0; }
    // A refresh of the project folder begins. Its changes are kept, not
    // acted on, until the refresh watches the folder again, when they are
    // acted on (but for items the refresh itself found new, which it builds
    // as its settings say); a save while the refresh reads the folder is
    // then built like any other. A folder that is not watched, or is held
    // unwatched for a tool, simply stops being watched.
    void holdChangesDuringRefresh(const std::string& path);
    // The refreshes have ended: folders they did not watch again stop being
    // watched and their kept changes go.
    void endRefreshHolds();
    bool isHeldForRefresh(const std::string& path) const { return refreshHeld_.count(path) > 0; }
    // Changes to the path are not acted on until a folder holding it starts
    // or stops being watched (which clears every count of the path). A
    // configuration file is not silenced: told right after the application
    // wrote it, the compiler takes what was written as its known content, so
    // only a different content (an edit by hand) is acted on.
    void skipNextChange(const std::optional<std::string>& path);
    // The same, with the digest of the configuration file's new content.
    void skipNextChange(const std::string& path, const std::string& contentDigest);

    // HRXEventListenerProtocol. A batch is acted on at once when nothing is
    // waiting; a big one (or one behind another) is acted on in order, about
    // `batchTurn` of the main loop per turn, with other work between.
    void pathWatcherNoticedEvents(HRXEvents& watcher, const std::vector<HRXEvent>& events) override;
    static constexpr std::chrono::milliseconds batchTurn{4};
    // Batches not yet acted on to their end.
    std::size_t pendingBatchCount() const { return batches_.size(); }
    // Tests only: the length of a turn (all instances).
    static void setBatchTurnForTesting(std::chrono::microseconds turn);

    // Items a project refresh found new or changed: every file among them and
    // below their indexed folders goes through the change reaction.
    void autoBuildItemsAffectedDuringProjectRefresh(const std::vector<LPFilesystemItem*>& items);
    // The change reaction for files that changed on disk: the files and
    // everything that imports them are built, or browsers are refreshed
    // when nothing needs building.
    void noticeChangeInFiles(const std::vector<LPFile*>& files);

    // Builds exactly these files (and copies the items set to copy) in one
    // task group of the type; null for an empty set.
    std::shared_ptr<BuildTaskGroup> makeAndExecuteTaskGroup(BuildTaskGroupType type,
                                                            const std::vector<LPFilesystemItem*>& items);

    // Builds the file at the path (of any project or framework) for a Kit
    // "@compile" statement of a file in `askingGroup`, in a group of its
    // own, and says how it went: its output path, and its output itself
    // when the file is set to keep no output (that output is then removed).
    Task<KitCompileStatementOutcome> processFileForKitCompileStatement(std::string path,
                                                                       std::shared_ptr<BuildTaskGroup> askingGroup);

    // Starts a whole-project build; false (and nothing changed) while
    // another build runs or when the project has no root folder path.
    bool startBuild(const std::shared_ptr<Build>& build);
    // Ends the running build's bookkeeping; watching its project folder
    // resumes a second later.
    void destroyActiveBuild();
    const std::shared_ptr<Build>& activeBuild() const { return activeBuild_; }
    // A file that stands at `path` (holding the project's folder path) from
    // the start of a whole-project build to its end, so that a build
    // interrupted by the application's end can be told at the next start.
    // None unless set.
    void setBuildMarkerPath(std::string path) { buildMarkerPath_ = std::move(path); }
    // Some running task group belongs to the project at that root path.
    bool hasActiveTaskGroups(const std::string& projectRootPath) const;
    bool hasActiveTaskGroups() const;
    // The same without finished groups that only keep their output paths
    // marked for a moment: whether work is still under way.
    bool hasRunningTaskGroups(const std::string& projectRootPath) const;
    bool hasRunningTaskGroups() const;
    // Task groups are numbered as they start: the number of the latest. A
    // mark taken before some work tells the groups that work started from
    // those already running.
    std::uint64_t taskGroupMark() const;
    // Whether work on the files is under way or still to come: a group
    // numbered after `from` has not finished and was started up to `until`
    // (the work itself) or holds one of the files (a later round of it); or
    // the files wait for the model or for a running group; or changes the
    // watcher reported are still to be acted on. Groups that were running
    // before `from` do not count: a tool that hangs there holds up nothing
    // else.
    bool isStillWorkingOn(const std::vector<LPFile*>& files, std::uint64_t from, std::uint64_t until) const;
    static constexpr std::chrono::milliseconds rewatchDelayAfterBuild{1000};

    // Framework installs, each a task group of its own type whose end
    // reaches the delegate with the install's log entry. The Sass libraries
    // go into the chosen folder; Foundation into the project's folder (not
    // watched meanwhile), emptied first when asked. False (nothing started)
    // without a project folder.
    bool bourbonInstallFiles(const std::string& folder, LPProject* project);
    bool bittersInstallFiles(const std::string& folder, LPProject* project);
    bool susyInstallFiles(SusyVersion version, const std::string& folder, LPProject* project);
    bool zurbInstallFoundation(FoundationInstallType kind, LPProject* project, bool deleteAllExistingItems);
    void finishedFrameworkActionFromTaskGroup(const std::shared_ptr<BuildTaskGroup>& group,
                                              const std::shared_ptr<FrameworkActionResult>& result);
    // Made on first use.
    EngineFRAMEWORK& frameworksEngine();
    EngineZURB& zurbEngine();

    // Observation for tests and the agent interface.
    const std::multiset<std::string>& proximateSkipPaths() const { return proximateSkipPaths_; }
    const std::set<std::string>& recentlyHandledPaths() const { return recentlyHandledPaths_; }
    std::size_t busyQueueCount() const { return busyQueue_.size(); }
    bool hasQueuedWork() const {
        return !busyQueue_.empty() || !pendingRemovals_.empty() || !deferredUntilGroupEnds_.empty() ||
               configurationFileChecks_ > 0 || !batches_.empty();
    }
    // Whether a configuration file the watcher reported is still being read
    // to tell our own writes from edits.
    bool isCheckingConfigurationFiles() const { return configurationFileChecks_ > 0; }

  private:
    // What a handled path looked like when it was handled: a later event
    // for the path within the recently-handled window is acted on again
    // when the file has changed since.
    struct FileStamp {
        std::uintmax_t size = 0;
        std::int64_t modified = 0;  // nanoseconds
        std::int64_t changed = 0;   // status change, nanoseconds
        std::uint64_t inode = 0;
        bool exists = false;
        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };
    static FileStamp stampOf(const std::string& path);
    bool wasHandledRecently(const std::string& path) const;

    void installRunnerHooks();
    void registerStepExecutors();
    bool startFileRun(BuildTaskGroup& group, LPFile* file, const std::shared_ptr<StandardResult>& result);
    Task<void> runPipeline(PreparedRun run, LPFile* file, std::shared_ptr<BuildTaskGroup> group,
                           std::shared_ptr<StandardResult> result);
    void reportImportLoop(LPFile* file);
    void rebuildDeferredFiles();
    void changeNoticedInFiles(const std::vector<LPFile*>& files);
    void processBusyQueue();
    void replayChangesHeldForRefresh(const std::string& folder, std::vector<HRXEvent> events);
    struct PendingBatch;
    void enqueueBatch(std::unique_ptr<PendingBatch> batch);
    void scheduleBatchTurn();
    void workOnBatches();
    // True once the batch is done with (its end is for finishBatch).
    bool workOnBatch(PendingBatch& batch, std::chrono::steady_clock::time_point deadline);
    void actOnEvent(PendingBatch& batch, const HRXEvent& event);
    void finishBatch(PendingBatch& batch);
    void forgetHandledPathsLater(std::shared_ptr<std::vector<std::pair<std::string, FileStamp>>> stamps);
    void noticeConfigurationFile(const std::string& path);
    // Main thread: the file's digest, read on the digest queue (none: it
    // could not be read).
    void judgeConfigurationFile(const std::string& path, const std::optional<std::string>& digest);
    // Whether the digest is of a configuration-file write we were told of;
    // forgets the writes before it.
    bool isOwnConfigurationFileWrite(const std::string& path, const std::string& digest);
    // Whether the project indexes what lies at the path (inside its folder,
    // outside the folders it skips).
    bool isIndexedPlaceInProject(const std::string& path, LPProject* project);
    // The item is no longer where its project indexes it: it leaves the model.
    void itemLeftItsProject(LPFilesystemItem* item, const std::string& path);
    // Removes the item now, or once the model controller is idle.
    void removeFromModel(LPFilesystemItem* item);
    void processPendingRemovals();
    void clearSkipPathsInside(const std::vector<std::string>& folders);
    void console(const std::string& line) const;

    LPModelController& modelController_;
    Options options_;
    LPCompilerDelegate* delegate_ = nullptr;
    int maxSimultaneousCompilerActions_ = 6;
    std::unique_ptr<BuildScheduler> scheduler_;
    std::unique_ptr<PlanExecutor> pipelineExecutor_;
    std::shared_ptr<EngineMARKDOWN> markdownEngine_;
    std::unique_ptr<TaskGroupRunner> runner_;
    std::shared_ptr<Build> activeBuild_;
    std::string buildMarkerPath_;
    std::unique_ptr<HRXEvents> pathWatcher_;
    bool pathWatcherIsPaused_ = false;
    // Changes below folders being refreshed, by folder.
    std::map<std::string, std::vector<HRXEvent>> refreshHeld_;
    std::set<std::string> recentlyHandledPaths_;
    std::map<std::string, FileStamp> recentlyHandledStamps_;
    std::multiset<std::string> proximateSkipPaths_;
    std::multiset<std::string> foldersHeldUnwatched_;
    // Per configuration file: the digests of its content known to be ours,
    // oldest first: what was last seen, then what the writer wrote since
    // (a write may land before the watcher reports the one before it).
    std::map<std::string, std::vector<std::string>> configFileHashes_;
    // Reads reported configuration files for their digests, in order, off
    // the main thread (a big project's file takes milliseconds to hash).
    std::unique_ptr<SerialQueue> configFileDigests_;
    int configurationFileChecks_ = 0;
    std::set<ObjectID> busyQueue_;
    std::set<ObjectID> pendingRemovals_;
    // Files saved again while a group wrote their outputs.
    std::set<ObjectID> deferredUntilGroupEnds_;
    std::set<ObjectID> rebuildingNow_;
    std::deque<std::unique_ptr<PendingBatch>> batches_;
    bool workingOnBatches_ = false;
    bool batchTurnPosted_ = false;
    Subscription busyObservation_;
    Subscription removalObservation_;
    std::shared_ptr<BuildTaskGroup> beginFrameworkGroup(BuildTaskGroupType type, LPProject* project);

    std::unique_ptr<EngineHOOK> hookEngine_;
    std::unique_ptr<EngineFRAMEWORK> frameworksEngine_;
    std::unique_ptr<EngineZURB> zurbEngine_;
    std::shared_ptr<LPCompiler*> alive_;
};

}  // namespace pelorin
