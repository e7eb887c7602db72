#pragma once
// How one engine plugs into the plan executor: a closure that makes the
// step's plan (main thread), a run closure that turns a tool request into an
// outcome (any thread), and an optional closure that records
// engine-specific results once the step has run (main thread). Both
// main-thread closures get the step's context.
#include <functional>
#include <string>

#include "pipeline/EngineOutcome.h"
#include "pipeline/EngineStepPlan.h"
#include "pipeline/ResolvedStep.h"
#include "pipeline/StepContext.h"
#include "pipeline/ToolRunner.h"
#include "platform/Task.h"

namespace pelorin {

struct StepExecutor {
    using MakePlan = std::function<EngineStepPlan(const StepContext&)>;
    using Run = std::function<Task<EngineOutcome>(ToolRunner::Request, ResolvedStep)>;
    using ApplyOutcome = std::function<void(const EngineOutcome&, const StepContext&)>;

    MakePlan makePlan;
    Run run;
    ApplyOutcome applyOutcome;  // may be empty
    // The plans may read the step's input from memory
    // (StepContext::inputInMemory) when the step before kept it there.
    bool takesInputInMemory = false;

    // The run closure of engines whose plans never ask for a tool: severity
    // 3 with a message naming the step.
    static Run doesNotLaunchATool();

    // Copies the file at `from` to `to` off the main thread and says how it
    // went; never throws. Equal paths copy nothing (severity 1, saying so).
    // A missing folder is created with its parents; an existing file at `to`
    // is replaced atomically (it keeps its mode). An existing folder at `to`
    // is not removed: that is a failure.
    static Task<EngineOutcome> copyFile(std::string from, std::string to);
};

}  // namespace pelorin
