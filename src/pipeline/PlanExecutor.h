#pragma once
// Runs one file's resolved plan: for each step it asks the step's executor
// for a plan, runs the tool request or the in-process job, applies the
// outcome to the file's result, lets the executor record what it needs and
// follows the step's failure policy. When no step wrote the file's output
// and the file can be delivered as authored, it copies the last file the
// chain read to the output path. Main thread; tools and jobs run elsewhere
// while the chain waits.
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>

#include "pipeline/BuildScheduler.h"
#include "pipeline/BuildSlot.h"
#include "pipeline/EngineID.h"
#include "pipeline/FileSnapshot.h"
#include "pipeline/OutputInMemory.h"
#include "pipeline/PipelinePlan.h"
#include "pipeline/PipelineTaskGroup.h"
#include "pipeline/ProjectSnapshot.h"
#include "pipeline/StepExecutor.h"
#include "platform/LivenessToken.h"
#include "platform/Task.h"

namespace pelorin {

class StagedOutput;
class StandardResult;

class PlanExecutor {
public:
    // The scheduler is not owned; it must outlive the executor.
    explicit PlanExecutor(BuildScheduler& scheduler);
    PlanExecutor(const PlanExecutor&) = delete;
    PlanExecutor& operator=(const PlanExecutor&) = delete;

    // Stores the executor of a built-in step, replacing an earlier one.
    void registerExecutor(StepExecutor executor, const EngineID& engine);
    // Sets the executor of every hook step.
    void registerHookExecutor(StepExecutor executor);
    // What every step's context lends it of the compiler (nothing until set).
    void setStepServices(StepServices services) { services_ = std::move(services); }

    // Whether the chain should stop before its next step (its task was
    // cancelled); looked at before each step. The group's abort flag is
    // looked at before the first step only: a chain under way finishes.
    using CancellationCheck = std::function<bool()>;

    // Runs the plan. True when the chain ran to its end (failed
    // continue-chain steps included), false when it stopped early (cancelled,
    // the group aborting before it began, a stop-chain or fail-build
    // failure). `slot` tells
    // whether the chain runs under a reservation of its whole cost; when it
    // does not, each step waits for a slot of its own engine's cost. A plan
    // whose first steps write a staged output (see PipelinePlan::stage) gets
    // `staged`, the staging of its output: it is moved into place once those
    // steps have all succeeded, and left out of place otherwise. A stop
    // requested through `stop` ends the tool a step runs (its run fails)
    // and the chain before its next step.
    Task<bool> execute(PipelinePlan plan, FileSnapshot file, ProjectSnapshot project,
                       std::shared_ptr<PipelineTaskGroup> taskGroup, std::shared_ptr<StandardResult> resultInfo,
                       BuildSlot slot = BuildSlot::held(), CancellationCheck isCancelled = {},
                       std::shared_ptr<StagedOutput> staged = nullptr, std::stop_token stop = {});

    BuildScheduler& scheduler() { return scheduler_; }

private:
    struct StepRun {
        EngineOutcome outcome;
        bool ran = false;
        bool wroteOutput = false;
    };

    const StepExecutor* executorFor(const EngineID& engine) const;
    // `input`: the step before's output kept in memory (with `staged`, the
    // staging it is written to when the step does not take it).
    Task<StepRun> runStep(ResolvedStep step, const FileSnapshot& file, const ProjectSnapshot& project,
                          PipelineTaskGroup& taskGroup, StandardResult& resultInfo, BuildSlot slot,
                          std::stop_token stop, std::shared_ptr<OutputInMemory> input,
                          std::shared_ptr<StagedOutput> staged);
    Task<StepRun> carryOut(ResolvedStep step, const StepExecutor& executor, const FileSnapshot& file,
                           const ProjectSnapshot& project, PipelineTaskGroup& taskGroup,
                           StandardResult& resultInfo, std::stop_token stop,
                           std::shared_ptr<OutputInMemory> input, std::shared_ptr<StagedOutput> staged);
    // Writes an output kept in memory to the staged output, off the main
    // thread, once; false when that failed.
    static Task<bool> writeOutputInMemory(std::shared_ptr<OutputInMemory> output,
                                          std::shared_ptr<StagedOutput> staged);

    BuildScheduler& scheduler_;
    std::unordered_map<EngineID, StepExecutor> executorsByEngine_;
    std::optional<StepExecutor> hookExecutor_;
    StepServices services_;
    // Expires with the executor: a chain whose step was still running then
    // stops there without touching the executor.
    LivenessToken alive_;
};

}  // namespace pelorin
