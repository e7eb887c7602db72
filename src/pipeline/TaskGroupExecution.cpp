#include "pipeline/TaskGroupExecution.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "indexing/ImportLinker.h"
#include "log/AppMessageEntry.h"
#include "log/StandardResult.h"
#include "model/Entities.h"
#include "model/ModelContexts.h"
#include "model/ModelController.h"
#include "model/ModelLookups.h"
#include "pipeline/Build.h"
#include "pipeline/BuildScheduler.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/CompilerListener.h"
#include "pipeline/FolderWatch.h"
#include "pipeline/HookEngine.h"
#include "pipeline/ImportGraphWalks.h"
#include "pipeline/KitEngine.h"
#include "pipeline/LeftoverSourceMap.h"
#include "pipeline/MarkdownEngine.h"
#include "pipeline/PipelineRuns.h"
#include "pipeline/PlanExecutor.h"
#include "pipeline/SharedOutputReports.h"
#include "pipeline/StagedOutput.h"
#include "pipeline/StepExecutorRegistry.h"
#include "pipeline/TaskGroupRunner.h"
#include "platform/MainLoop.h"
#include "platform/PathContainment.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/UsableProcessors.h"
#include "platform/store/ObjectContext.h"
#include "shared/LPConstants.h"

namespace pelorin {

TaskGroupExecution::TaskGroupExecution(ModelController& modelController, FolderWatch& watch,
                                       CompilerListener* const& listener, LivenessToken::Watch alive,
                                       int processorCount)
    : modelController_(modelController),
      watch_(watch),
      listener_(listener),
      alive_(std::move(alive)),
      hookEngine_(std::make_unique<HookEngine>()),
      sharedOutputs_(std::make_unique<SharedOutputReports>()) {
    scheduler_ = std::make_unique<BuildScheduler>(schedulerBudget(processorCount));
    pipelineExecutor_ = std::make_unique<PlanExecutor>(*scheduler_);
    runner_ = std::make_unique<TaskGroupRunner>(*scheduler_, TaskGroupRunner::Hooks{});
    installFileRunHooks();
    registerStepExecutors();
}

TaskGroupExecution::~TaskGroupExecution() = default;

int TaskGroupExecution::schedulerBudget(int processorCount) {
    const int processors = processorCount > 0 ? processorCount : static_cast<int>(usableProcessorCount());
    // As many tool actions at once as processors, at least 6; the budget is twice that.
    return 2 * std::max(processors, 6);
}

namespace {

// Whether nothing is at the path (not even a link).
bool isMissing(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

Task<KitCompileStatementOutcome> processForKitCompileStatement(LivenessToken::Watch alive,
                                                               TaskGroupExecution* execution, std::string path,
                                                               std::shared_ptr<BuildTaskGroup> group) {
    if (!alive) co_return KitCompileStatementOutcome::producedNothing();
    Task<KitCompileStatementOutcome> processing =
        execution->processFileForKitCompileStatement(std::move(path), std::move(group));
    co_return co_await processing;
}

}  // namespace

void TaskGroupExecution::registerStepExecutors() {
    StepExecutorRegistry::CompilerServices services;
    services.skipNextChange = [alive = alive_, watch = &watch_](const std::string& path) {
        if (alive) watch->skipNextChange(path);
    };
    services.processFileForKitCompileStatement =
        [alive = alive_, execution = this](std::string path, std::shared_ptr<BuildTaskGroup> group) {
            return processForKitCompileStatement(alive, execution, std::move(path), std::move(group));
        };
    markdownEngine_ = std::make_shared<MarkdownEngine>();
    services.markdownEngine = markdownEngine_;
    StepExecutorRegistry::registerEngines(*pipelineExecutor_, std::move(services));
}

Task<KitCompileStatementOutcome> TaskGroupExecution::processFileForKitCompileStatement(
    std::string path, std::shared_ptr<BuildTaskGroup> askingGroup) {
    LPFile* file = ModelLookups::file(path, modelController_.contexts().mainContext());
    if (!file)
        co_return KitCompileStatementOutcome::unavailable(
            "The file at \"" + path +
            "\" cannot be compiled because it is not in any Pelorin Project or Framework. This is required "
            "so that "
            "Pelorin knows which settings to use for the file.");
    // A page builds files of its own project and its frameworks only: a
    // page that came with a project from elsewhere may not copy the files
    // of the user's other projects into its output.
    if (LPProject* asking = askingGroup ? askingGroup->associatedProject() : nullptr) {
        const std::vector<std::string> folders = ImportGraphWalks::readableFolders(asking);
        const std::optional<std::string> input = file->inputFullPath();
        if (!input || std::none_of(folders.begin(), folders.end(), [&](const std::string& folder) {
                return liesInRealFolder(*input, folder);
            }))
            co_return KitCompileStatementOutcome::unavailable(
                "The file at \"" + path +
                "\" cannot be compiled for this page because it lies outside the page's project and its "
                "frameworks. A page compiles only files of its own project and its frameworks.");
    }
    const std::optional<std::string> output = file->outputFullPath();
    if (!output || output->empty())
        co_return KitCompileStatementOutcome::unavailable(
            "The file at \"" + path +
            "\" cannot be compiled because it has no Output Path set. Set an Output Path on this file, then "
            "try "
            "again.");
    if (askingGroup) runner_->addOutputPath(*askingGroup, *output);
    const bool keepsNoOutput = file->outputActionOr(OutputAction::process) == OutputAction::ignore;
    if (keepsNoOutput) ++pagesReadingOutput_[path];
    // The last page to read an output that does not stay removes it.
    const auto doneReading = [this, keepsNoOutput, &path] {
        if (!keepsNoOutput) return true;
        const auto it = pagesReadingOutput_.find(path);
        if (it == pagesReadingOutput_.end() || --it->second > 0) return false;
        pagesReadingOutput_.erase(it);
        return true;
    };
    Task<std::shared_ptr<BuildTaskGroup>> building = runner_->makeAndExecutePartialBuildTaskGroup(file);
    std::shared_ptr<BuildTaskGroup> group = co_await building;
    if (!group) {
        doneReading();
        co_return KitCompileStatementOutcome::producedNothing();
    }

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
            if (keepsNoOutput)
                bytes = RegularFile::read(*result->fullPathOfOutputFile(), KitEngine::maxInputSize);
            outcome = KitCompileStatementOutcome::succeeded(*result->fullPathOfOutputFile(), std::move(bytes),
                                                            std::move(warning));
        }
    }
    if (doneReading()) group->cleanupPartialOutputFiles();
    co_return outcome;
}

void TaskGroupExecution::installFileRunHooks() {
    TaskGroupRunner::Hooks& hooks = runner_->hooks();
    hooks.startFileRun = [this](BuildTaskGroup& group, LPFile* file,
                                const std::shared_ptr<StandardResult>& result) {
        return startFileRun(group, file, result);
    };
    hooks.prepareFile = [this](BuildTaskGroup& group, LPFile* file, StandardResult& result) {
        if (file) HookEngine::determineHooksToRun(*file, group.sortedProjectHooks(), result);
        if (file && shouldManageImportsForFileOfType(file->fileType().value_or(LPFileTypeNotYetKnown)) &&
            !(linkedJustNow_ && linkedJustNow_->count(file)))
            ImportLinker::linkImportsBeforeCompiling(file);
    };
    hooks.runBuildStep = [this](BuildTaskGroup& group) {
        hookEngine_->runBuildStep(
            group.shared_from_this(),
            [alive = alive_, runner = runner_.get()](const std::shared_ptr<BuildTaskGroup>& finished,
                                                     const std::shared_ptr<AppMessageEntry>& entry) {
                if (alive) runner->didFinishRunningUserScript(finished, entry);
            });
    };
}

bool TaskGroupExecution::startFileRun(BuildTaskGroup& group, LPFile* file,
                                      const std::shared_ptr<StandardResult>& result) {
    // A file that left its input place a moment ago (the watcher is yet to
    // tell of it) is not started there, where its run would only fail and
    // make its output's folder anew: it ends without a result, and a file
    // that moved is built at its new place once the model has followed it.
    if (std::optional<std::string> input = file ? file->inputFullPath() : std::nullopt;
        input && hasLeftItsPlace(group, *input)) {
        leftTheirPlace_.insert(file->objectID());
        runner_->removeFromLog(*result, group);
        MainLoop::post([alive = alive_, runner = runner_.get(), file, self = group.shared_from_this()] {
            if (alive) runner->finishedCompilingFile(file, self, nullptr);
        });
        return true;
    }
    if (file && listener_)
        for (const std::shared_ptr<AppMessageEntry>& shared : sharedOutputs_->reportsFor(group, *file))
            listener_->logAppMessage(shared, false, false);
    std::optional<PreparedRun> run = PipelineRuns::prepare(file, group, *result);
    if (!run) return false;
    result->setReservationToken(scheduler_->beginStep(run->plan.reservationCost()));
    const std::uint64_t number = nextRunNumber_++;
    runningFiles_[number] = RunningFile{file ? file->objectID() : 0,
                                        run->file.inputPath,
                                        {},
                                        group.groupType() == BuildTaskGroupType::kitCompileStatement};
    ++runsStarting_;
    Task<void> running = runPipeline(std::move(*run), file, group.shared_from_this(), result, number);
    running.detach();
    --runsStarting_;
    return true;
}

void TaskGroupExecution::finishRun(LPFile* file, const std::shared_ptr<BuildTaskGroup>& group,
                                   const std::shared_ptr<StandardResult>& result) {
    // A run that ended before it waited for anything (its step failed at
    // once) ends inside its own start: finishing it starts the group's next
    // file, and thousands of files ending so, each inside the one before,
    // would use up the stack.
    if (runsStarting_ > 0) {
        MainLoop::post([alive = alive_, runner = runner_.get(), file, group, result] {
            if (alive) runner->finishedCompilingFile(file, group, result);
        });
        return;
    }
    runner_->finishedCompilingFile(file, group, result);
}

Task<void> TaskGroupExecution::runPipeline(PreparedRun run, LPFile* file,
                                           std::shared_ptr<BuildTaskGroup> group,
                                           std::shared_ptr<StandardResult> result, std::uint64_t runNumber) {
    const LivenessToken::Watch alive = alive_;
    const std::stop_source stop = runningFiles_.at(runNumber).stop;
    // A map an earlier build left beside the output, which this one may no
    // longer make.
    const LeftoverSourceMap leftoverMap =
        run.plan.outputPath == run.file.inputPath
            ? LeftoverSourceMap{}
            : LeftoverSourceMap::before(run.plan.outputPath, run.project.rootFolderPath);
    Task<bool> executing = pipelineExecutor_->execute(run.plan, run.file, run.project, group, result,
                                                      BuildSlot::held(), {}, run.stagedOutput, stop.get_token());
    co_await executing;
    PipelineRuns::discardScratchFolder(run.scratchFolder);
    // What was staged is in place or gone: the output is at its own name.
    run.stagedOutput.reset();
    if (!run.plan.stagedOutputPath.empty())
        group->setPlannedOutputPath(run.file.inputPath, run.plan.outputPath);
    if (!alive) co_return;
    runningFiles_.erase(runNumber);
    if (result->reservationToken() != 0) {
        scheduler_->endStep(result->reservationToken());
        result->setReservationToken(0);
    }
    // A run that failed because its file had left its input place (moved
    // or removed a moment ago, which the watcher tells of soon) has
    // nothing to report either: a file that moved is built at its new
    // place once the model has followed it.
    const bool leftItsPlace = result->resultType() == LPCompilerResultType::error && !stop.stop_requested() &&
                              hasLeftItsPlace(*group, run.file.inputPath);
    if (leftItsPlace && group->isLive(file)) leftTheirPlace_.insert(file->objectID());
    // A run that was ended as stale has nothing to report: the file's next
    // run does.
    if (stop.stop_requested() || leftItsPlace) {
        runner_->removeFromLog(*result, *group);
        finishRun(file, group, nullptr);
        co_return;
    }
    if (result->resultType() == LPCompilerResultType::success ||
        result->resultType() == LPCompilerResultType::warning)
        leftoverMap.removeIfNoLongerMade();
    finishRun(file, group, result);
}

bool TaskGroupExecution::stopRunsOf(const LPFile& file) {
    bool stopped = false;
    for (auto& [number, running] : runningFiles_) {
        // A run a page waits on goes on: stopped, it would leave the page
        // without the file's output. The file is built again once the run's
        // group has ended, as any file that changed while it was built.
        if (running.fileID != file.objectID() || running.awaited) continue;
        stopped = running.stop.request_stop() || stopped;
    }
    return stopped;
}

void TaskGroupExecution::stopRunsBelow(const std::string& folder) {
    for (auto& [number, running] : runningFiles_)
        if (liesBelow(running.inputPath, folder)) running.stop.request_stop();
}

void TaskGroupExecution::setAsideLeavingFiles(const LPFile* file, const std::string& folder, bool followed) {
    if (!file && folder.empty()) return;
    for (auto& [number, running] : runningFiles_) {
        const bool leaves = file ? running.fileID == file->objectID() && !running.awaited
                                 : liesBelow(running.inputPath, folder);
        if (leaves && running.stop.request_stop() && followed) leftTheirPlace_.insert(running.fileID);
    }
    for (const std::shared_ptr<BuildTaskGroup>& group : runner_->activeTaskGroups()) {
        if (group->groupType() == BuildTaskGroupType::kitCompileStatement || group->finalizationHasStarted())
            continue;
        const std::vector<LPFile*> withdrawn = group->withdrawFilesToStart(file, folder);
        if (withdrawn.empty()) continue;
        if (followed)
            for (LPFile* left : withdrawn)
                if (group->isLive(left)) leftTheirPlace_.insert(left->objectID());
        // The group may have nothing left to start: it goes on, or ends,
        // on a later turn, out of the watcher's work on its batch.
        MainLoop::post([alive = alive_, runner = runner_.get(), weak = std::weak_ptr<BuildTaskGroup>(group)] {
            if (!alive) return;
            if (std::shared_ptr<BuildTaskGroup> waiting = weak.lock())
                runner->continueExecutingTaskGroup(waiting);
        });
    }
}

bool TaskGroupExecution::hasLeftItsPlace(const BuildTaskGroup& group, const std::string& inputPath) const {
    // Unwatched, its leaving is not followed: its build says what is
    // missing. A page's "@compile" statement hears of it too.
    return !watch_.isPaused() && group.groupType() != BuildTaskGroupType::kitCompileStatement &&
           isMissing(inputPath);
}

bool TaskGroupExecution::takeFileThatLeftItsPlace(const LPFile& file) {
    return leftTheirPlace_.erase(file.objectID()) != 0;
}

}  // namespace pelorin
