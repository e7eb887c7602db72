#pragma once
// The application's one build coordinator, a facade over its parts: the
// folder watching that turns each batch of changes into model work and
// saved files (FolderWatch), the change reaction that builds those files and
// the files that import them (ChangedFileBuilds), what runs the task groups
// (TaskGroupExecution: scheduler, plan executor, runner), whole-project
// builds one at a time (WholeProjectBuilds) and the framework installs
// (FrameworkInstalls). It reports files, groups and builds to its listener,
// and what browsers should follow to its refresh listener. Each part is
// given the siblings it calls. Main thread only.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "indexing/FolderChange.h"
#include "pipeline/BuildTaskGroupType.h"
#include "pipeline/KitEnvironment.h"
#include "pipeline/PackageFrameworkActions.h"
#include "platform/LivenessToken.h"
#include "platform/Observable.h"
#include "platform/Subscription.h"
#include "platform/Task.h"

namespace pelorin {

class Build;
class BuildScheduler;
class BrowserRefreshListener;
class BuildTaskGroup;
class ChangedFileBuilds;
class FrameworkEngine;
class MarkdownEngine;
class FoundationEngine;
class FolderWatch;
class FrameworkActionResult;
class FrameworkInstalls;
class FolderWatcher;
class CompilerListener;
class LPFile;
class LPFilesystemItem;
class ModelController;
class LPProject;
class PlanExecutor;
class TaskGroupExecution;
class TaskGroupRunner;
class WholeProjectBuilds;

class Compiler {
public:
    // How long a handled path is not acted on again.
    static constexpr std::chrono::milliseconds recentlyHandledInterval{1500};

    struct Options {
        // Coalescing delay of the watcher (seconds).
        double notificationLatency = 0.1;
        // Diagnostic lines; standard error when empty.
        std::function<void(const std::string&)> console;
        // Processors to size the scheduler by; those this process may use when 0.
        int processorCount = 0;
    };

    Compiler(ModelController& modelController, Options options);
    explicit Compiler(ModelController& modelController);
    ~Compiler();
    Compiler(const Compiler&) = delete;
    Compiler& operator=(const Compiler&) = delete;

    FolderWatcher& pathWatcher();
    ModelController& modelController() { return modelController_; }

    // Not owned; told about files, groups and builds. May be null.
    void setListener(CompilerListener* listener) { listener_ = listener; }
    CompilerListener* listener() const { return listener_; }
    // Not owned; told which changed files connected browsers should follow:
    // the outputs of a finished group that refreshes them, or saved files
    // that needed no build. May be null.
    void setBrowserRefreshListener(BrowserRefreshListener* listener) { refreshListener_ = listener; }

    // ---- Running task groups (TaskGroupExecution)
    TaskGroupRunner& taskGroupRunner();
    // The one Markdown engine of the run (its service starts on first use);
    // the Markdown step and display rendering share it.
    const std::shared_ptr<MarkdownEngine>& markdownEngine() const;

    // Builds exactly these files (and copies the items set to copy) in one
    // task group of the type; null for an empty set.
    std::shared_ptr<BuildTaskGroup> makeAndExecuteTaskGroup(BuildTaskGroupType type,
                                                            const std::vector<LPFilesystemItem*>& items);

    // Some running task group belongs to the project at that root path (not
    // counting finished groups that only keep their output paths marked for
    // a moment): whether work is still under way.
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

    // ---- Folder watching (FolderWatch)
    // The single switch that stops reacting to file changes: every batch
    // the watcher delivers while it is on is dropped whole, and nothing is
    // replayed when it is switched off.
    bool pathWatcherIsPaused() const;
    void setPathWatcherIsPaused(bool paused);
    // Calls `observer` with the new state each time the switch changes,
    // whoever set it; setting it to what it already is tells nobody. Main
    // thread.
    [[nodiscard]] Subscription observePathWatcherIsPaused(std::function<void(bool paused)> observer);
    // Changes kept for a folder being refreshed beyond this many are
    // replaced by one that has the folder read again.
    static constexpr std::size_t maxHeldEvents = 100000;

    // Starts watching the folder; skip entries inside it are cleared.
    void watchFolder(const std::string& path);
    // Stops watching the folders; skip entries inside them are cleared.
    void stopWatchingFolders(const std::vector<std::string>& paths);
    // Stops watching a project folder that a tool (npm, a framework
    // install) rewrites, and keeps it unwatched, whoever asks to watch it
    // meanwhile (a refresh of the project), until each hold is released.
    // Releasing does not watch the folder again: the caller decides.
    void holdFolderUnwatched(const std::string& path);
    void releaseFolderHeldUnwatched(const std::string& path);
    // The application writes into the project folder while it is not
    // watched (a whole-project build, an npm run): the next time the folder
    // is watched, the project is refreshed, so that the files written
    // meanwhile join it.
    void refreshWhenWatchedAgain(const std::string& path);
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
    bool isHeldForRefresh(const std::string& path) const;
    // Changes to the path are not acted on until a folder holding it starts
    // or stops being watched (which clears every count of the path). A
    // configuration file is not silenced: told right after the application
    // wrote it, the compiler takes what was written as its known content, so
    // only a different content (an edit by hand) is acted on.
    void skipNextChange(const std::optional<std::string>& path);
    // The same, with the digest of the configuration file's new content.
    void skipNextChange(const std::string& path, const std::string& contentDigest);

    // The watcher's listener. A batch is acted on at once when nothing is
    // waiting; a big one (or one behind another) is acted on in order, about
    // `batchTurn` of the main loop per turn, with other work between.
    FolderWatch& folderWatch() { return *watch_; }
    static constexpr std::chrono::milliseconds batchTurn{4};
    // Batches not yet acted on to their end.
    std::size_t pendingBatchCount() const;
    // Tests only: the length of a turn (all instances).
    static void setBatchTurnForTesting(std::chrono::microseconds turn);

    // ---- Changed files (ChangedFileBuilds)
    // Items a project refresh found new or changed: every file among them and
    // below their indexed folders goes through the change reaction.
    void autoBuildItemsAffectedDuringProjectRefresh(const std::vector<LPFilesystemItem*>& items);
    // The files that import the items (or the files below them) are built,
    // as after a save of those files.
    void buildImportersOf(const std::vector<LPFilesystemItem*>& items);
    // The change reaction for files that changed on disk: the files and
    // everything that imports them are built, or browsers are refreshed
    // when nothing needs building. Asked for by the user, the files are
    // built whatever their own builds wrote before.
    void noticeChangeInFiles(const std::vector<LPFile*>& files);

    // ---- Whole-project builds (WholeProjectBuilds)
    // Starts a whole-project build; false (and nothing changed) while
    // another build runs or when the project has no root folder path.
    bool startBuild(const std::shared_ptr<Build>& build);
    const std::shared_ptr<Build>& activeBuild() const;
    // A file that stands at `path` (holding the project's folder path) from
    // the start of a whole-project build to its end, so that a build
    // interrupted by the application's end can be told at the next start.
    // None unless set.
    void setBuildMarkerPath(std::string path);
    static constexpr std::chrono::milliseconds rewatchDelayAfterBuild{1000};

    // ---- Framework installs (FrameworkInstalls)
    // Framework installs, each a task group of its own type whose end
    // reaches the listener with the install's log entry. The Sass libraries
    // go into the chosen folder; Foundation into the project's folder (not
    // watched meanwhile), emptied first when asked. False (nothing started)
    // without a project folder.
    bool bourbonInstallFiles(const std::string& folder, LPProject* project);
    bool bittersInstallFiles(const std::string& folder, LPProject* project);
    bool susyInstallFiles(SusyVersion version, const std::string& folder, LPProject* project);
    bool zurbInstallFoundation(FoundationInstallType kind, LPProject* project, bool deleteAllExistingItems);

    // Observation for tests and the agent interface.
    const std::multiset<std::string>& proximateSkipPaths() const;
    const std::set<std::string>& recentlyHandledPaths() const;
    std::size_t busyQueueCount() const;
    bool hasQueuedWork() const;
    // Whether a configuration file the watcher reported is still being read
    // to tell our own writes from edits.
    bool isCheckingConfigurationFiles() const;

private:
    // The runner's reports of files, groups and spinners go to the listener.
    void forwardRunnerReportsToListener();
    // The end of a group whose end refreshes browsers: every output it wrote,
    // or what is left after the stylesheets that reached pages early.
    void refreshBrowsersAfter(BuildTaskGroup& group);
    void holdFollowersUntilPagesFetch(BuildTaskGroup& group, const std::vector<std::string>& shown);

    ModelController& modelController_;
    Options options_;
    // Diagnostic lines: the options' console, or standard error.
    std::function<void(const std::string&)> console_;
    // The parts read these when they report.
    CompilerListener* listener_ = nullptr;
    BrowserRefreshListener* refreshListener_ = nullptr;
    // The parts' callbacks run only while this holds; it ends first
    // when the compiler goes.
    LivenessToken alive_;
    std::unique_ptr<TaskGroupExecution> execution_;
    std::unique_ptr<WholeProjectBuilds> builds_;
    std::unique_ptr<FrameworkInstalls> frameworkInstalls_;
    std::unique_ptr<ChangedFileBuilds> changedFiles_;
    // Last, so that it stops watching first.
    std::unique_ptr<FolderWatch> watch_;
    Observable<bool> pathWatcherPaused_;
    Subscription busyObservation_;
    // A project being removed: its runs and the warm tools working in its
    // folder end.
    Subscription removalObservation_;
    // A project disabled lets its warm node workers go.
    Subscription enabledObservation_;
};

}  // namespace pelorin
