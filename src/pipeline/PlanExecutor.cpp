#include "pipeline/PlanExecutor.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "log/StandardResult.h"
#include "pipeline/PipelineRuns.h"
#include "pipeline/StagedOutput.h"
#include "platform/StagedFileName.h"
#include "platform/WorkerPool.h"

// g++ 12 destroys twice the temporaries that a co_await expression passes
// by value to the coroutine it awaits, so every awaited task here is made
// first and awaited by name.

namespace pelorin {

PlanExecutor::PlanExecutor(BuildScheduler& scheduler) : scheduler_(scheduler) { executorsByEngine_.reserve(32); }

void PlanExecutor::registerExecutor(StepExecutor executor, const EngineID& engine) {
    executorsByEngine_.insert_or_assign(engine, std::move(executor));
}

void PlanExecutor::registerHookExecutor(StepExecutor executor) { hookExecutor_ = std::move(executor); }

const StepExecutor* PlanExecutor::executorFor(const EngineID& engine) const {
    if (engine.isHook()) return hookExecutor_ ? &*hookExecutor_ : nullptr;
    auto it = executorsByEngine_.find(engine);
    return it == executorsByEngine_.end() ? nullptr : &it->second;
}

Task<bool> PlanExecutor::writeOutputInMemory(std::shared_ptr<OutputInMemory> output,
                                             std::shared_ptr<StagedOutput> staged) {
    if (!output || output->written) co_return true;
    output->written = true;
    if (!staged) co_return false;
    auto writing = runOn(WorkerPool::shared(), [output, staged] {
        return (!output->sourceMap || staged->writeStaged(*output->sourceMap, true)) &&
               staged->writeStaged(output->css, false);
    });
    co_return co_await writing;
}

namespace {

const char* const kInMemoryOutputNotWritten =
    "The output of the step before could not be written to its staged file.";

// What a step that threw while it was planned or run says: it fails as a
// step that cannot run, and its file's build (and its group) still ends.
std::string unexpectedFailure(const ResolvedStep& step, const std::exception& error) {
    // A tool's parameters go to it as JSON text, which holds UTF-8 only.
    if (const auto* json = dynamic_cast<const nlohmann::json::type_error*>(&error); json && json->id == 316)
        return EngineOutcome::nameNotValidUtf8Message(step.descriptor.displayName);
    return "The " + step.descriptor.displayName + " step failed unexpectedly: " + error.what() +
           ". Please report this.";
}

// The outcome of a step's work, started by `start`; work that throws fails
// the step with what it threw.
// NOLINTNEXTLINE(performance-unnecessary-value-param): a coroutine keeps its parameters by value
Task<EngineOutcome> outcomeOf(std::function<Task<EngineOutcome>()> start, ResolvedStep step) {
    std::optional<std::string> thrown;
    try {
        Task<EngineOutcome> running = start();
        EngineOutcome outcome = co_await running;
        co_return outcome;
    } catch (const std::exception& error) {
        thrown = unexpectedFailure(step, error);
    }
    co_return EngineOutcome::failure(*thrown);
}

// Where a step's tool writes: its output's folder, and the run's own
// scratch folder when it reads or writes an intermediate file there.
std::vector<std::string> foldersWrittenBy(const ResolvedStep& step) {
    std::vector<std::string> folders;
    if (!step.outputPath.empty())
        folders.push_back(std::filesystem::path(step.outputPath).parent_path().string());
    for (const std::string& path : {step.inputPath, step.outputPath})
        if (const auto run = PipelineRuns::runFolderOf(path)) folders.push_back(run->string());
    return folders;
}

}  // namespace

Task<PlanExecutor::StepRun> PlanExecutor::carryOut(ResolvedStep step, const StepExecutor& executor,
                                                   const FileSnapshot& file, const ProjectSnapshot& project,
                                                   PipelineTaskGroup& taskGroup, StandardResult& resultInfo,
                                                   std::stop_token stop,
                                                   std::shared_ptr<OutputInMemory> input,
                                                   std::shared_ptr<StagedOutput> staged) {
    // A later step of a chain reads the staged output: it shows as the
    // output's own name.
    const std::string name = std::filesystem::path(step.inputPath).filename().string();
    taskGroup.setActivityMessage(step.descriptor.displayName + ": " + StagedFileName::outputNameOf(name).value_or(name) +
                                 taskGroup.progressSuffix());

    EngineStepPlan plan = EngineStepPlan::skip();
    StepRun run;
    if (executor.makePlan) {
        StepContext context(step, file, project, taskGroup, resultInfo, services_);
        if (executor.takesInputInMemory) context.inputInMemory = input.get();
        try {
            plan = executor.makePlan(context);
        } catch (const std::exception& error) {
            plan = EngineStepPlan::failure(unexpectedFailure(step, error));
            if (input) input->taken = true;  // nothing reads it
        }
    }
    // What the plan does not read from memory it reads from the file.
    if (input && !input->taken) {
        Task<bool> writing = writeOutputInMemory(input, staged);
        if (!co_await writing) {
            run.outcome = EngineOutcome::failure(kInMemoryOutputNotWritten);
            run.ran = true;
            co_return run;
        }
    }
    if (auto* tool = std::get_if<EngineStepPlan::Run>(&plan.value)) {
        const StepExecutor::Run launch = executor.run ? executor.run : StepExecutor::doesNotLaunchATool();
        tool->request.stop = std::move(stop);
        for (std::string& folder : foldersWrittenBy(step))
            tool->request.writesInto.push_back(std::move(folder));
        Task<EngineOutcome> running =
            outcomeOf([&launch, tool, &step] { return launch(std::move(tool->request), step); }, step);
        run.outcome = co_await running;
        run.ran = true;
    } else if (auto* job = std::get_if<EngineStepPlan::RunInProcess>(&plan.value)) {
        Task<EngineOutcome> running = outcomeOf(job->job, step);
        run.outcome = co_await running;
        run.ran = true;
    } else if (auto* failure = std::get_if<EngineStepPlan::Failure>(&plan.value)) {
        run.outcome.resultType = LPCompilerResultType::error;
        if (failure->message) run.outcome.messages.push_back(*failure->message);
        run.ran = true;
        co_return run;
    } else {
        co_return run;  // skipped: not run, severity -1
    }
    run.wroteOutput = run.outcome.resultType != LPCompilerResultType::error;
    co_return run;
}

Task<PlanExecutor::StepRun> PlanExecutor::runStep(ResolvedStep step, const FileSnapshot& file,
                                                  const ProjectSnapshot& project,
                                                  PipelineTaskGroup& taskGroup, StandardResult& resultInfo,
                                                  BuildSlot slot, std::stop_token stop,
                                                  std::shared_ptr<OutputInMemory> input,
                                                  std::shared_ptr<StagedOutput> staged) {
    const StepExecutor* executor = executorFor(step.step.engine);
    if (!executor) {
        StepRun missing;
        missing.outcome = EngineOutcome::failure("Pelorin has no implementation for the processing step \"" +
                                                 step.descriptor.displayName + "\". Please report this.");
        co_return missing;
    }
    // A copy: the step may wait for a slot while the registry changes.
    const StepExecutor chosen = *executor;
    const BuildScheduler::WorkCost cost = BuildScheduler::cost(step.step.engine);
    Task<StepRun> stepping = scheduler_.withSlot<StepRun>(
        cost, slot,
        [this, &step, &chosen, &file, &project, &taskGroup, &resultInfo, &stop, &input, &staged](BuildSlot) {
            return carryOut(step, chosen, file, project, taskGroup, resultInfo, stop, input, staged);
        });
    co_return co_await stepping;
}

Task<bool> PlanExecutor::execute(PipelinePlan plan, FileSnapshot file, ProjectSnapshot project,
                                 std::shared_ptr<PipelineTaskGroup> taskGroup,
                                 std::shared_ptr<StandardResult> resultInfo, BuildSlot slot,
                                 CancellationCheck isCancelled, std::shared_ptr<StagedOutput> staged,
                                 std::stop_token stop) {
    const LivenessToken::Watch alive = alive_.watch();
    std::string currentInput = file.inputPath;
    bool outputWritten = false;
    if (plan.steps.empty()) co_return true;
    if (plan.stagedOutputPath.empty()) staged.reset();
    bool stagedWritten = false;
    // The last step's staged output, when it kept it in memory for this step.
    std::shared_ptr<OutputInMemory> inMemory;

    // The staged output goes into place; false when that failed.
    const auto installStaged = [&]() {
        if (!staged) return true;
        const std::shared_ptr<StagedOutput> installing = std::move(staged);
        if (!stagedWritten) return true;
        if (std::optional<std::string> problem = installing->install()) {
            resultInfo->addResultMessage("The output could not be put in place: " + *problem + ".");
            if (resultInfo->resultType() < LPCompilerResultType::error)
                resultInfo->setResultType(LPCompilerResultType::error);
            return false;
        }
        if (currentInput == plan.stagedOutputPath) currentInput = plan.outputPath;
        outputWritten = true;
        return true;
    };

    for (std::size_t index = 0; index < plan.steps.size(); ++index) {
        if ((isCancelled && isCancelled()) || stop.stop_requested()) co_return false;
        // An aborting group starts no chain; one under way runs to its end
        // and its output is put in place, as its result will say.
        if (index == 0 && taskGroup->abortProcessing()) co_return false;
        if (index == plan.stagedStepCount && !installStaged()) co_return false;

        ResolvedStep step = plan.steps[index].reading(currentInput);
        // A staged output that the next step reads may stay in memory.
        if (staged && step.writesStagedOutput && index + 1 < plan.stagedStepCount) {
            const StepExecutor* next = executorFor(plan.steps[index + 1].step.engine);
            step.mayKeepOutputInMemory = next && next->takesInputInMemory;
        }
        const std::shared_ptr<OutputInMemory> input = std::move(inMemory);
        Task<StepRun> stepping =
            runStep(step, file, project, *taskGroup, *resultInfo, slot, stop, input, staged);
        StepRun run = co_await stepping;
        if (!alive) co_return false;  // the executor (its compiler) is gone
        // A step that failed after taking its input leaves it for what
        // follows, as a step that reads the file does.
        if (input && (!input->taken || run.outcome.resultType == LPCompilerResultType::error)) {
            Task<bool> writing = writeOutputInMemory(input, staged);
            if (!co_await writing && run.outcome.resultType != LPCompilerResultType::error)
                run.outcome = EngineOutcome::failure(kInMemoryOutputNotWritten);
            if (!alive) co_return false;
        }
        if (run.outcome.outputInMemory) {
            if (step.mayKeepOutputInMemory && run.outcome.resultType != LPCompilerResultType::error)
                inMemory = run.outcome.outputInMemory;
            run.outcome.outputInMemory.reset();
        }

        run.outcome.apply(*resultInfo);
        if (run.ran) {
            if (const StepExecutor* executor = executorFor(step.step.engine); executor && executor->applyOutcome)
                executor->applyOutcome(run.outcome,
                                       StepContext(step, file, project, *taskGroup, *resultInfo, services_));
        }

        if (run.outcome.resultType == LPCompilerResultType::error) {
            switch (step.step.onFailure) {
                case FailurePolicy::stopChain:
                    co_return false;
                case FailurePolicy::continueChain:
                    continue;  // the next step reads what this one read
                case FailurePolicy::failBuild:
                    taskGroup->setAbortProcessing(true);
                    co_return false;
            }
        }
        if (!run.wroteOutput) continue;

        const StepProduct::Kind product = step.descriptor.produces.kind;
        if (product == StepProduct::Kind::inPlace) {
            // A hook works on the file's output.
            currentInput = plan.outputPath;
            outputWritten = true;
        } else {
            const std::string written =
                product == StepProduct::Kind::diagnosticsOnly ? currentInput : step.outputPath;
            outputWritten = outputWritten || written == plan.outputPath;
            stagedWritten = stagedWritten || (!plan.stagedOutputPath.empty() && written == plan.stagedOutputPath);
            currentInput = written;
        }
    }
    if (!installStaged()) co_return false;

    if (plan.isDiagnosticsOnly() || outputWritten) co_return true;
    // Nothing reached the output: deliver the last good file as it is.
    if (isFileTypeDeliverableAsAuthored(file.fileType) && currentInput != plan.outputPath) {
        Task<EngineOutcome> copying = StepExecutor::copyFile(currentInput, plan.outputPath);
        EngineOutcome copied = co_await copying;
        copied.apply(*resultInfo);
    }
    co_return true;
}

}  // namespace pelorin
