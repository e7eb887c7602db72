#include "pipeline/PlanExecutor.h"

#include <filesystem>

#include "log/StandardResult.h"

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

Task<PlanExecutor::StepRun> PlanExecutor::carryOut(ResolvedStep step, const StepExecutor& executor,
                                                   const FileSnapshot& file, const ProjectSnapshot& project,
                                                   PipelineTaskGroup& taskGroup, StandardResult& resultInfo) {
    taskGroup.setActivityMessage(step.descriptor.displayName + ": " +
                                 std::filesystem::path(step.inputPath).filename().string() +
                                 taskGroup.progressSuffix());

    EngineStepPlan plan = executor.makeRequest ? executor.makeRequest(step, file, project, taskGroup, resultInfo)
                                               : EngineStepPlan::skip();
    StepRun run;
    if (auto* tool = std::get_if<EngineStepPlan::Run>(&plan.value)) {
        if (executor.run)
            run.outcome = co_await executor.run(std::move(tool->request), step);
        else
            run.outcome = co_await StepExecutor::doesNotLaunchATool()(std::move(tool->request), step);
        run.ran = true;
    } else if (auto* job = std::get_if<EngineStepPlan::RunInProcess>(&plan.value)) {
        run.outcome = co_await job->job();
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
                                                  const ProjectSnapshot& project, PipelineTaskGroup& taskGroup,
                                                  StandardResult& resultInfo, BuildSlot slot) {
    const StepExecutor* executor = executorFor(step.step.engine);
    if (!executor) {
        StepRun missing;
        missing.outcome = EngineOutcome::failure("Pelorin has no implementation for the processing step \"" +
                                                 step.descriptor.displayName + "\". Please report this.");
        co_return missing;
    }
    // The executor lives in the registry, which is never pruned.
    const BuildScheduler::WorkCost cost = BuildScheduler::cost(step.step.engine);
    co_return co_await scheduler_.withSlot<StepRun>(
        cost, slot,
        [this, step = std::move(step), executor, &file, &project, &taskGroup, &resultInfo](BuildSlot) {
            return carryOut(step, *executor, file, project, taskGroup, resultInfo);
        });
}

Task<bool> PlanExecutor::execute(PipelinePlan plan, FileSnapshot file, ProjectSnapshot project,
                                 std::shared_ptr<PipelineTaskGroup> taskGroup,
                                 std::shared_ptr<StandardResult> resultInfo, BuildSlot slot,
                                 CancellationCheck isCancelled) {
    std::string currentInput = file.inputPath;
    bool outputWritten = false;
    if (plan.steps.empty()) co_return true;

    for (const ResolvedStep& resolved : plan.steps) {
        if ((isCancelled && isCancelled()) || taskGroup->abortProcessing()) co_return false;

        ResolvedStep step = resolved.reading(currentInput);
        StepRun run = co_await runStep(step, file, project, *taskGroup, *resultInfo, slot);

        run.outcome.apply(*resultInfo);
        if (run.ran) {
            if (const StepExecutor* executor = executorFor(step.step.engine); executor && executor->applyOutcome)
                executor->applyOutcome(run.outcome, step, file, *taskGroup, *resultInfo);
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
            currentInput = written;
        }
    }

    if (plan.isDiagnosticsOnly() || outputWritten) co_return true;
    // Nothing reached the output: deliver the last good file as it is.
    if (isFileTypeDeliverableAsAuthored(file.fileType) && currentInput != plan.outputPath) {
        EngineOutcome copied = co_await StepExecutor::copyFile(currentInput, plan.outputPath);
        copied.apply(*resultInfo);
    }
    co_return true;
}

}  // namespace pelorin
