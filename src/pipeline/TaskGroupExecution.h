#pragma once
// What runs the compiler's task groups: the build scheduler sized by the
// processors, the plan executor with its step executors (and the one
// Markdown engine they share with display rendering), the task groups'
// runner, and the hook engine for the groups' build steps. It starts each
// file's run (the file's prepared plan on the executor) and builds the
// files that Kit "@compile" statements ask for. Main thread only.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <stop_token>
#include <string>
#include <unordered_set>

#include "pipeline/KitEnvironment.h"
#include "platform/LivenessToken.h"
#include "platform/Task.h"

namespace pelorin {

class BuildScheduler;
class BuildTaskGroup;
class HookEngine;
class MarkdownEngine;
class FolderWatch;
class CompilerListener;
class LPFile;
class ModelController;
class PlanExecutor;
class SharedOutputReports;
class StandardResult;
class TaskGroupRunner;
struct PreparedRun;

class TaskGroupExecution {
public:
    // Sized by `processorCount`, the processors this process may use when 0. The step executors
    // tell `watch` of the files they write; the listener (the compiler's,
    // read when needed) hears of shared outputs. Callbacks run only while
    // `alive` holds.
    TaskGroupExecution(ModelController& modelController, FolderWatch& watch,
                       CompilerListener* const& listener, LivenessToken::Watch alive, int processorCount);
    ~TaskGroupExecution();
    TaskGroupExecution(const TaskGroupExecution&) = delete;
    TaskGroupExecution& operator=(const TaskGroupExecution&) = delete;

    // The scheduler's cost budget for that many processors (0: those this
    // process may use, as its affinity mask says).
    static int schedulerBudget(int processorCount);

    BuildScheduler& scheduler() { return *scheduler_; }
    PlanExecutor& pipelineExecutor() { return *pipelineExecutor_; }
    TaskGroupRunner& runner() { return *runner_; }
    const TaskGroupRunner& runner() const { return *runner_; }
    const std::shared_ptr<MarkdownEngine>& markdownEngine() const { return markdownEngine_; }

    // Builds the file at the path (of any project or framework) for a Kit
    // "@compile" statement of a file in `askingGroup`, in a group of its
    // own, and says how it went: its output path, and its output itself
    // when the file is set to keep no output (that output is then removed).
    Task<KitCompileStatementOutcome> processFileForKitCompileStatement(
        std::string path, std::shared_ptr<BuildTaskGroup> askingGroup);

    // Ends the runs of the file now in progress (it was saved again): their
    // tools are stopped and their results are not reported. True when one
    // was.
    bool stopRunsOf(const LPFile& file);
    // Ends every run of files below the folder (a project being removed).
    void stopRunsBelow(const std::string& folder);
    // The file, or the files below the folder at `folder`, left their place
    // (removed, moved): their runs end as stopRunsOf() and stopRunsBelow()
    // end them, and the groups that still wait to start them count them as
    // done without starting them at a place where they are no longer. When
    // they will be followed to their new place (moved in their project),
    // the files so set aside are kept for takeFileThatLeftItsPlace().
    void setAsideLeavingFiles(const LPFile* file, const std::string& folder, bool followed);
    // Whether the file was set aside as above, or its run failed because
    // it had left its input place (the watcher had not told of it yet; its
    // failure is not reported): it is to be built again now that the model
    // has followed it. Forgets it.
    bool takeFileThatLeftItsPlace(const LPFile& file);

    // Files whose imports were linked a moment ago, by the caller that
    // starts their group now (none: null): a file of them that the group
    // starts during the call is not read and linked again.
    void setFilesLinkedJustNow(const std::unordered_set<const LPFile*>* files) { linkedJustNow_ = files; }

private:
    void installFileRunHooks();
    void registerStepExecutors();
    bool startFileRun(BuildTaskGroup& group, LPFile* file, const std::shared_ptr<StandardResult>& result);
    Task<void> runPipeline(PreparedRun run, LPFile* file, std::shared_ptr<BuildTaskGroup> group,
                           std::shared_ptr<StandardResult> result, std::uint64_t runNumber);
    // Whether the group's file whose input lies at the path has left it (a
    // move or removal the watcher tells of soon), so that its build is not
    // run or reported there.
    bool hasLeftItsPlace(const BuildTaskGroup& group, const std::string& inputPath) const;
    // Tells the runner that the file's run ended; on a later turn when it
    // ended while it was being started.
    void finishRun(LPFile* file, const std::shared_ptr<BuildTaskGroup>& group,
                   const std::shared_ptr<StandardResult>& result);

    // A file's run in progress, and what ends it.
    struct RunningFile {
        std::int64_t fileID = 0;
        std::string inputPath;
        std::stop_source stop;
        // A page's "@compile" statement waits for this run's output.
        bool awaited = false;
    };

    ModelController& modelController_;
    FolderWatch& watch_;
    CompilerListener* const& listener_;
    LivenessToken::Watch alive_;
    std::unique_ptr<BuildScheduler> scheduler_;
    std::unique_ptr<PlanExecutor> pipelineExecutor_;
    std::shared_ptr<MarkdownEngine> markdownEngine_;
    std::unique_ptr<TaskGroupRunner> runner_;
    std::unique_ptr<HookEngine> hookEngine_;
    std::map<std::uint64_t, RunningFile> runningFiles_;
    std::uint64_t nextRunNumber_ = 1;
    // How many runs are being started (their first steps carried out) now.
    int runsStarting_ = 0;
    std::unique_ptr<SharedOutputReports> sharedOutputs_;
    const std::unordered_set<const LPFile*>* linkedJustNow_ = nullptr;
    // Files that left their place while they waited to be built or were
    // built, until the model follows them.
    std::unordered_set<std::int64_t> leftTheirPlace_;
    // Files that keep no output of their own, by input path: how many pages
    // are building them for a compile statement now. Their output is
    // removed once the last of those pages has read it, so that a page
    // built side by side with another (a save and a client's request) never
    // finds it gone.
    std::map<std::string, int> pagesReadingOutput_;
};

}  // namespace pelorin
