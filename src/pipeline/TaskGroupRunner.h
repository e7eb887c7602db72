#pragma once
// Runs task groups from begin to end: registers a group as active, shows its
// activity entry and marks its output paths as the compiler's own writes;
// starts its files one after another while the build scheduler has spare
// capacity and hands its items to copy to one copy batch; takes each
// finished file back, reports it and lets waiting groups go on; and, when
// nothing is left (or the group was aborted and nothing is in flight),
// words the final activity text, reports the group, hands over to the next
// group of a whole-project build or ends the build, and removes the group.
//
// The compiler owns one runner and fills in its Hooks: how a file's run is
// prepared and started, what the listener hears, the activity stack and the
// log. Main thread only.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pipeline/BuildTaskGroup.h"
#include "pipeline/CopyBatch.h"
#include "platform/LivenessToken.h"
#include "platform/Observable.h"
#include "platform/Task.h"

namespace pelorin {

class AppMessageEntry;
class BuildScheduler;

class TaskGroupRunner {
  public:
    // How long a finished group outside a build keeps its output paths
    // marked and stays in the active list.
    static constexpr std::chrono::milliseconds groupRemovalDelay{1500};

    struct Hooks {
        // Prepares and starts the file's run (its snapshots, plan and
        // reservation, stored in the result's reservationToken before this
        // returns). The run ends with finishedCompilingFile(). False when
        // the file could not be planned (the result says why): it then
        // counts as finished at once.
        std::function<bool(BuildTaskGroup&, LPFile*, const std::shared_ptr<StandardResult>&)> startFileRun;
        // Before the run: select the project hooks that apply to the file,
        // relink its imports. Optional.
        std::function<void(BuildTaskGroup&, LPFile*, StandardResult&)> prepareFile;
        // Runs the build-step script of a type-3 group; its end comes back
        // through didFinishRunningUserScript().
        std::function<void(BuildTaskGroup&)> runBuildStep;
        // Copies a batch off the main thread; AtomicCopier by default.
        CopyBatchFunction copyBatch;

        // The listener.
        std::function<void(BuildTaskGroup&, const std::shared_ptr<StandardResult>&)> processedFile;
        std::function<void(BuildTaskGroup&)> finishedProcessingTaskGroup;
        // A file's run has ended: what it left at its output place (the
        // output, the source map beside it), as it is now. Optional.
        std::function<void(const std::vector<std::string>&)> leftOutputs;
        // A file's run ended well (with warnings at most) and wrote its output
        // straight to its place (not staged): that path. Optional.
        std::function<void(BuildTaskGroup&, const std::string& outputPath)> builtOutput;
        std::function<void(TaskGroupParentBuild&)> buildAborted;
        // The last group of a build has finished; the compiler sets the
        // project's lastBuiltDate and ends the build.
        std::function<void(TaskGroupParentBuild&)> buildFinished;
        // The build ends after an abort (the compiler's destroyActiveBuild).
        std::function<void(TaskGroupParentBuild&)> buildEnded;

        // The application controller: the activity stack and the log.
        std::function<void(const std::shared_ptr<SpinnerItem>&)> pushSpinnerItem;
        std::function<void(const std::shared_ptr<SpinnerItem>&, bool removeImmediately)> popSpinnerItem;
        // An application message for the log; `bringLogForward` and `beep`
        // as the message asks.
        std::function<void(std::shared_ptr<AppMessageEntry>, bool bringLogForward, bool beep)> logAppMessage;
    };

    TaskGroupRunner(BuildScheduler& scheduler, Hooks hooks);
    ~TaskGroupRunner();
    TaskGroupRunner(const TaskGroupRunner&) = delete;
    TaskGroupRunner& operator=(const TaskGroupRunner&) = delete;

    Hooks& hooks() { return hooks_; }

    // Makes a group of `type` for the items, words its activity entry and
    // begins it; null (and nothing shown) for an empty set. The first
    // `leadingCount` items are built before the others start.
    std::shared_ptr<BuildTaskGroup> makeAndExecuteTaskGroup(BuildTaskGroupType type,
                                                            const std::vector<LPFilesystemItem*>& items,
                                                            std::size_t leadingCount = 0);
    // The activity text of a new group of `type` for the items.
    static std::string startMessage(BuildTaskGroupType type, const std::vector<LPFilesystemItem*>& items);

    void beginExecutingTaskGroup(const std::shared_ptr<BuildTaskGroup>& group);
    void continueExecutingTaskGroup(const std::shared_ptr<BuildTaskGroup>& group);
    // A file's run has ended (or the file could not be planned).
    void finishedCompilingFile(LPFile* file, const std::shared_ptr<BuildTaskGroup>& group,
                               const std::shared_ptr<StandardResult>& result);
    void resumeStalledTaskGroups(const BuildTaskGroup* excluding);
    // Ends the result's scheduler reservation when it holds one.
    void releasePipelineReservation(StandardResult& result);
    void finalizeTaskGroup(const std::shared_ptr<BuildTaskGroup>& group);
    void destroyTaskGroup(const std::shared_ptr<BuildTaskGroup>& group);
    void removeFromLog(const StandardResult& result, BuildTaskGroup& group);

    // Adds an output path to a group that may already run (a file a Kit
    // "@compile" statement of the group's file has built): it counts among
    // the active output paths for as long as the group does.
    void addOutputPath(BuildTaskGroup& group, const std::string& path);

    // A package or framework group: registered as active without beginning.
    void registerTaskGroup(const std::shared_ptr<BuildTaskGroup>& group);

    // Runs the file in a type-15 group and gives the group when it has
    // finished (regardless of capacity and the abort flag).
    Task<std::shared_ptr<BuildTaskGroup>> makeAndExecutePartialBuildTaskGroup(LPFile* file);

    // The end of a type-3 group's build-step script.
    void didFinishRunningUserScript(const std::shared_ptr<BuildTaskGroup>& group,
                                    const std::shared_ptr<AppMessageEntry>& entry);
    // Empties and re-creates the build folder of a type-4 group; logs the
    // outcome and sets the abort flag on failure.
    void cleanBuildFolder(BuildTaskGroup& group);

    const std::vector<std::shared_ptr<BuildTaskGroup>>& activeTaskGroups() const { return activeTaskGroups_; }
    // How many groups have been registered so far: the serial of the latest.
    std::uint64_t registeredGroupCount() const { return registeredGroupCount_; }
    bool hasActiveTaskGroups() const { return !activeTaskGroups_.empty(); }
    // The same without the groups that have finished and only keep their
    // output paths marked for a moment.
    bool hasRunningTaskGroups() const;
    bool hasRunningTaskGroups(const std::string& projectRootPath) const;
    // The project is leaving the model: its groups let go of it
    // (BuildTaskGroup::forgetProject).
    void forgetProject(const LPProject* project);
    Observable<std::int64_t>& activeTaskGroupsCount() { return activeTaskGroupsCount_; }
    // Output paths of running groups, counted once per group.
    const std::multiset<std::string>& activeOutputPaths() const { return activeOutputPaths_; }
    bool isActiveOutputPath(const std::string& path) const { return activeOutputPaths_.count(path) > 0; }
    // Whether a group that has not finished yet writes the output at `path`
    // (a finished group keeps its paths marked for a moment, and writes no
    // more).
    bool isOutputPathOfRunningGroup(const std::string& path) const;

private:
    void countFinishedFile(LPFile* file, const std::shared_ptr<BuildTaskGroup>& group,
                           const std::shared_ptr<StandardResult>& result);
    void startCopyBatch(const std::shared_ptr<BuildTaskGroup>& group);
    Task<void> runCopyBatch(std::shared_ptr<BuildTaskGroup> group, CopyBatch batch, std::uint64_t token);
    void removeGroupNow(const std::shared_ptr<BuildTaskGroup>& group);
    void logMessage(const std::string& title, const std::string& message, const std::string& projectName,
                    LPCompilerResultType type, bool bringLogForward, bool beep);

    BuildScheduler& scheduler_;
    Hooks hooks_;
    std::vector<std::shared_ptr<BuildTaskGroup>> activeTaskGroups_;
    Observable<std::int64_t> activeTaskGroupsCount_{0};
    std::multiset<std::string> activeOutputPaths_;
    std::uint64_t registeredGroupCount_ = 0;
    LivenessToken alive_;
};

}  // namespace pelorin
