#pragma once
// One unit of build work for one project: a set of files to run through
// their step chains and items to copy, a set of images to optimise, scripts
// to check, one build-step script, the cleaning of the build folder, a
// framework install, an npm run, or the single file a Kit "@compile"
// statement waits for. The group is the bookkeeping object: what is still to
// do, under way and done, the per-file results, progress figures, the
// settings every step of the group shares (build environment, launch
// environment of tools, the project's hooks in run order) and, once it has
// finished, the one notification that sums it up.
//
// TaskGroupRunner drives groups from begin to end; a whole-project build
// owns an ordered list of them. Main thread only.
#include <coroutine>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "log/LPCompilerResultType.h"
#include "pipeline/BuildTaskGroupType.h"
#include "pipeline/PipelineTaskGroup.h"

namespace pelorin {

class BuildTaskGroup;
class LPBuildStep;
class LPFile;
class LPFilesystemItem;
class LPHook;
class LPProject;
class LogNode;
class ObjectContext;
class SpinnerItem;
class StandardResult;

// What a task group needs of the whole-project build it belongs to.
class TaskGroupParentBuild {
  public:
    virtual ~TaskGroupParentBuild() = default;
    // The one activity entry of the whole build.
    virtual std::shared_ptr<SpinnerItem> spinnerItem() const = 0;
    virtual std::int64_t numberOfItemsTotal() const = 0;
    virtual std::int64_t numberOfItemsCompleted() const = 0;
    // Also recomputes the build's progress percentage.
    virtual void setNumberOfItemsCompleted(std::int64_t completed) = 0;
    virtual double progressPercentage() const = 0;
    virtual bool abortBuildOnFirstError() const = 0;
    // The next group of the build (moving its index on), or null when the
    // last one has begun.
    virtual std::shared_ptr<BuildTaskGroup> nextTaskGroupToProcess() = 0;
    // True once the user cancelled the build: like an abort on the first
    // error, the group that ends next ends the build as aborted, and no
    // later group (build-step scripts included) runs.
    virtual bool wasCancelled() const { return false; }
};

// Where a group's launch environment comes from: the application's own
// environment and the engines folder. current() reads the process's
// environment and BundledTools::enginesFolder(); tests pass their own.
struct LaunchEnvironmentSources {
    std::map<std::string, std::string> processEnvironment;
    std::filesystem::path enginesFolder;
    static LaunchEnvironmentSources current();
};

// How a finished group ended.
enum class TaskGroupEnd {
    notFinished,
    completed,  // everything it was given was done
    aborted,    // its abort flag was set: what was not started never ran
};

class BuildTaskGroup : public PipelineTaskGroup, public std::enable_shared_from_this<BuildTaskGroup> {
  public:
    using Environment = std::map<std::string, std::string>;
    using ResultNodes = std::vector<std::shared_ptr<LogNode>>;

    // A group for project items (types 0, 1, 2 and 15). Items without a
    // parent project are left out; null when no item is left. Duplicates
    // count once.
    static std::shared_ptr<BuildTaskGroup> make(BuildTaskGroupType type,
                                                const std::vector<LPFilesystemItem*>& itemsToProcess);
    static std::shared_ptr<BuildTaskGroup> make(BuildTaskGroupType type,
                                                const std::vector<LPFilesystemItem*>& itemsToProcess,
                                                const LaunchEnvironmentSources& sources);
    // A runBuildStep group; null when the step has no parent project.
    static std::shared_ptr<BuildTaskGroup> makeForBuildStep(LPBuildStep* step);
    static std::shared_ptr<BuildTaskGroup> makeForBuildStep(LPBuildStep* step,
                                                            const LaunchEnvironmentSources& sources);
    // A group with no items (types 4 to 14, and 0 where a build needs a group
    // without files); null without a project.
    static std::shared_ptr<BuildTaskGroup> makeForProject(BuildTaskGroupType type, LPProject* project);
    static std::shared_ptr<BuildTaskGroup> makeForProject(BuildTaskGroupType type, LPProject* project,
                                                          const LaunchEnvironmentSources& sources);

    ~BuildTaskGroup() override;
    BuildTaskGroup(const BuildTaskGroup&) = delete;
    BuildTaskGroup& operator=(const BuildTaskGroup&) = delete;

    // Adds items before the group has begun, sorted as at creation (files to
    // process, items to copy, output paths, totals). Items of another
    // project and items already in the group are left out.
    void addItemsToProcess(const std::vector<LPFilesystemItem*>& items);

    // --- identity and shared settings
    BuildTaskGroupType groupType() const { return groupType_; }
    LPProject* associatedProject() const { return associatedProject_; }
    LPBuildStep* associatedBuildStep() const { return associatedBuildStep_; }
    // Its project is leaving the model: the group lets go of the project,
    // its build step and hooks, starts nothing more, and lets what runs end.
    void forgetProject();
    // LPBuildEnvironment: 0 production, 1 development; read once at creation.
    int buildEnvironment() const { return buildEnvironment_; }
    // The complete environment of every tool the group's steps start.
    const Environment& launchEnvironment() const { return launchEnvironment_; }
    // The project's hooks by run order; the hook step selects by position.
    const std::vector<LPHook*>& sortedProjectHooks() const { return sortedProjectHooks_; }

    // --- the build it belongs to (held weakly)
    std::shared_ptr<TaskGroupParentBuild> parentBuild() const { return parentBuild_.lock(); }
    void setParentBuild(std::weak_ptr<TaskGroupParentBuild> build) { parentBuild_ = std::move(build); }

    // --- activity entry: the parent build's when there is one, else the
    // group's own.
    std::shared_ptr<SpinnerItem> spinnerItem() const;
    const std::shared_ptr<SpinnerItem>& ownSpinnerItem() const { return ownSpinnerItem_; }

    // --- output paths and results
    // Every file the group's steps write (the source map beside an output
    // included), so that the watcher takes their changes for the build's.
    const std::set<std::string>& associatedOutputPaths() const { return associatedOutputPaths_; }
    // A path below a staged output's place counts as the same path below the
    // output's.
    void addAssociatedOutputPath(const std::string& path);
    // Told of each path added to the output paths from now on (the runner
    // while the group runs); empty: nobody.
    void setOutputPathObserver(std::function<void(const std::string&)> observer) {
        outputPathObserver_ = std::move(observer);
    }
    // Where this group's steps write an item's output: the place chosen when
    // the item's run was prepared (the stored output path may lead out of
    // the project, unconfirmed, and is then not written), else the stored
    // output path.
    std::optional<std::string> outputPathFor(const LPFilesystemItem& item) const;
    // Records the place chosen for the item with this input path; it counts
    // among the group's output paths.
    void setPlannedOutputPath(const std::string& inputPath, const std::string& outputPath);
    // The same while the item's steps write a staged output at `stagedPath`
    // that becomes `outputPath` when they are done; only `outputPath` counts
    // among the group's output paths.
    void setPlannedOutputPath(const std::string& inputPath, const std::string& outputPath,
                              const std::string& stagedPath);
    // `path` with a staged output's place at its start replaced by the
    // output's (its source map beside it, say); else `path`.
    std::string finalPathOf(const std::string& path) const;
    // The results in the order their files were started.
    const ResultNodes& associatedResultNodes() const { return associatedResultNodes_; }
    void appendResultNode(std::shared_ptr<LogNode> node);
    // Removes the first entry that is this very node; false when absent.
    bool removeResultNode(const LogNode* node);

    // --- work lists
    const std::deque<LPFile*>& filesToProcess() const { return filesToProcess_; }
    const std::vector<LPFilesystemItem*>& itemsToCopy() const { return itemsToCopy_; }
    const std::unordered_set<LPFile*>& filesInProcessing() const { return filesInProcessing_; }
    const std::vector<LPFilesystemItem*>& itemsInCopying() const { return itemsInCopying_; }
    const std::unordered_set<LPFilesystemItem*>& itemsDoneProcessing() const { return itemsDoneProcessing_; }
    // Files to process by full input path; an entry goes when its file ends.
    LPFile* liveFileForInputPath(const std::string& path) const;
    bool hasWorkInFlight() const { return !filesInProcessing_.empty() || !itemsInCopying_.empty(); }
    // Whether the item is still in the model. An item the model deleted
    // (and may have freed since) is never read again: its file is not
    // started and counts as done, its copy is skipped.
    bool isLive(const LPFilesystemItem* item) const;

    // The next file to start (moved to the files in processing), or null.
    // Files the model deleted meanwhile are passed over and count as done.
    // While a leading file runs, or the followers are held, the others wait.
    LPFile* nextFileToProcess();
    // These files (the first ones of the group) are built before the others
    // start: what pages show, so that it does not share the processors with
    // the rest.
    void setLeadingFiles(std::unordered_set<LPFile*> files) { leadingFiles_ = std::move(files); }
    // While held, only leading files start; `wait` (whatever ends the hold
    // early; never null) is kept until the hold ends. Whether files are left
    // to start.
    void holdFollowers(std::shared_ptr<void> wait) { followersWait_ = std::move(wait); }
    void releaseFollowers() { followersWait_.reset(); }
    bool followersHeld() const { return followersWait_ != nullptr; }
    bool hasFilesToStart() const { return !filesToProcess_.empty(); }
    // Counts the file as completed (and in the parent build) and done.
    void finishedProcessingFile(LPFile* file);
    // Takes the file, or the files whose input lies below `folder`, off the
    // files still to start: they left their place, and
    // count as done without a result. The files taken off.
    std::vector<LPFile*> withdrawFilesToStart(const LPFile* file, const std::string& folder);
    // Moves the whole copy list into the items being copied.
    void startedCopyingAllItems();
    // Counts the items being copied as completed and done.
    void finishedCopyingAllItems();
    // Deletes the outputs of done items that are set not to produce output
    // (the temporary outputs a Kit "@compile" statement read); failures are
    // ignored.
    void cleanupPartialOutputFiles();

    // --- progress
    std::int64_t numberOfItemsTotal() const { return numberOfItemsTotal_; }
    std::int64_t numberOfItemsCompleted() const { return numberOfItemsCompleted_; }
    // Also recomputes the percentage while the total is above 0.
    void setNumberOfItemsCompleted(std::int64_t completed);
    double progressPercentage() const { return progressPercentage_; }
    // "   |   3 of 10 items complete" (the build's figures when the group
    // belongs to one); empty while the total is below 2.
    std::string progressSuffix() const override;
    // `prefix` followed by progressSuffix().
    std::string messageWithProgress(const std::string& prefix) const;

    // --- state
    // The runner numbers groups as it registers them, from 1; 0 before.
    std::uint64_t serial() const { return serial_; }
    void setSerial(std::uint64_t serial) { serial_ = serial; }
    // Whether the item is among those the group processes or copies, at
    // any stage.
    bool holdsItem(const LPFilesystemItem* item) const;
    bool finalizationHasStarted() const { return finalizationHasStarted_; }
    void setFinalizationHasStarted(bool value) { finalizationHasStarted_ = value; }
    // When set, no further file is started (except in a type-15 group);
    // files in flight finish their current step.
    bool abortProcessing() const override { return abortProcessing_; }
    void setAbortProcessing(bool abort) override { abortProcessing_ = abort; }
    void setActivityMessage(const std::string& message) override;
    BuildTaskGroup* buildTaskGroup() override { return this; }

    bool browserRefreshCanUseInjection() const { return browserRefreshCanUseInjection_; }
    void setBrowserRefreshCanUseInjection(bool value) { browserRefreshCanUseInjection_ = value; }
    bool skipBrowserRefresh() const { return skipBrowserRefresh_; }
    void setSkipBrowserRefresh(bool value) { skipBrowserRefresh_ = value; }
    // Outputs whose files' runs ended well, and those that pages were told
    // of before the group ended.
    void noteOutputBuilt(const std::string& path) { builtOutputs_.insert(path); }
    const std::set<std::string>& builtOutputs() const { return builtOutputs_; }
    void noteOutputReachedBrowsers(const std::string& path) { outputsThatReachedBrowsers_.insert(path); }
    const std::set<std::string>& outputsThatReachedBrowsers() const { return outputsThatReachedBrowsers_; }

    // --- the summary notification (filled by
    // coalesceResultsForUserNotification, TaskGroupSummary.h)
    LPCompilerResultType userNotificationResultType() const { return userNotificationResultType_; }
    void setUserNotificationResultType(LPCompilerResultType type) { userNotificationResultType_ = type; }
    const std::string& userNotificationTitle() const { return userNotificationTitle_; }
    void setUserNotificationTitle(std::string title) { userNotificationTitle_ = std::move(title); }
    const std::string& userNotificationSubtitle() const { return userNotificationSubtitle_; }
    void setUserNotificationSubtitle(std::string text) { userNotificationSubtitle_ = std::move(text); }
    void coalesceResultsForUserNotification();

    // --- the end of the group
    // How the group ended; notFinished until noteFinished().
    TaskGroupEnd end() const { return end_; }
    bool hasFinished() const { return end_ != TaskGroupEnd::notFinished; }
    // co_await group->finished(): resumes on the main loop when the group has
    // finished (at once when it has already).
    struct FinishedAwaiter {
        std::shared_ptr<BuildTaskGroup> group;
        bool await_ready() const noexcept { return group->hasFinished(); }
        void await_suspend(std::coroutine_handle<> handle);
        void await_resume() const noexcept {}
    };
    FinishedAwaiter finished() { return FinishedAwaiter{shared_from_this()}; }
    // Records the end (aborted when the abort flag is set) and hands it to
    // whoever waits. Called by the runner when the group is finalised;
    // later calls do nothing.
    void noteFinished();

    // Builds the launch environment from `sources` for `project`: the
    // application's environment, PATH led by the engines folder's git and
    // node folders (those present), NODE_PATH ending with its node_modules,
    // BROWSERSLIST_IGNORE_OLD_DATA=TRUE, and the project's variables on top
    // (a project PATH goes in front of the PATH built here). Empty PATH
    // entries are dropped (BundledTools::launchEnvironment). Node's lookups
    // of packages by name are kept to the project's trusted folders
    // (BundledTools::keepPackageLookupsToTrustedFolders).
    static Environment constructLaunchEnvironment(const LaunchEnvironmentSources& sources,
                                                  LPProject* project);
    // The project's "NAME:::value" entries as (name, value), in order;
    // entries without a name are left out.
    static std::vector<std::pair<std::string, std::string>> environmentEntries(
        const std::vector<std::string>& rawEntries);

    // Use make(): the constructor is public only for make_shared.
    struct PrivateTag {};
    BuildTaskGroup(PrivateTag, BuildTaskGroupType type);

  private:
    void takeProject(LPProject* project, const LaunchEnvironmentSources& sources);
    void sortItem(LPFilesystemItem* item);
    void updateDeterminate();

    BuildTaskGroupType groupType_;
    std::weak_ptr<TaskGroupParentBuild> parentBuild_;
    LPProject* associatedProject_ = nullptr;
    std::set<std::string> associatedOutputPaths_;
    std::map<std::string, std::string> plannedOutputPaths_;  // by input path
    std::map<std::string, std::string> outputPathsByStagedPath_;
    std::function<void(const std::string&)> outputPathObserver_;
    ResultNodes associatedResultNodes_;
    LPBuildStep* associatedBuildStep_ = nullptr;
    int buildEnvironment_ = 0;
    Environment launchEnvironment_;
    std::shared_ptr<SpinnerItem> ownSpinnerItem_;
    std::int64_t numberOfItemsTotal_ = 0;
    std::int64_t numberOfItemsCompleted_ = 0;
    double progressPercentage_ = 0;
    std::deque<LPFile*> filesToProcess_;
    std::vector<LPFilesystemItem*> itemsToCopy_;
    std::unordered_set<LPFile*> filesInProcessing_;
    std::unordered_set<LPFile*> leadingFiles_;
    std::shared_ptr<void> followersWait_;
    std::vector<LPFilesystemItem*> itemsInCopying_;
    std::unordered_set<LPFilesystemItem*> itemsDoneProcessing_;
    struct Identity {
        ObjectContext* context;
        std::int64_t id;
    };
    std::unordered_map<const LPFilesystemItem*, Identity> knownItems_;
    std::unordered_map<std::string, LPFile*> liveFilesByInputPath_;
    std::unordered_map<const LPFile*, std::string> inputPathOfLiveFile_;
    std::vector<LPHook*> sortedProjectHooks_;
    bool finalizationHasStarted_ = false;
    std::uint64_t serial_ = 0;
    bool abortProcessing_ = false;
    LPCompilerResultType userNotificationResultType_ = LPCompilerResultType::none;
    std::string userNotificationTitle_;
    std::string userNotificationSubtitle_;
    bool browserRefreshCanUseInjection_ = true;
    bool skipBrowserRefresh_ = false;
    std::set<std::string> builtOutputs_;
    std::set<std::string> outputsThatReachedBrowsers_;
    TaskGroupEnd end_ = TaskGroupEnd::notFinished;
    std::vector<std::function<void(BuildTaskGroup&)>> finishHandlers_;
};

}  // namespace pelorin
