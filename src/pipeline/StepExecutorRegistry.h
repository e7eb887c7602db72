#pragma once
// Ties the engines of the engine table (EngineTable.inc) to the plan
// executor: one StepExecutor per row. Each finds the file among the live
// files of its task group (the step's context), checks that the row's
// engine takes it, and asks the engine for the step's plan; a file that
// left its group, or is of another kind, is refused with the row's text,
// which asks for a refresh. Main thread.
#include <string>

#include "pipeline/StepContext.h"

namespace pelorin {

class PlanExecutor;

class StepExecutorRegistry {
  public:
    StepExecutorRegistry() = delete;

    // What the executors need of the compiler.
    using CompilerServices = StepServices;

    // Registers the executor of every row of the engine table (the hook row
    // for every hook step) and lends the steps the compiler's services. The
    // Markdown engine is one of the registry's own when the services bring
    // none.
    static void registerEngines(PlanExecutor& executor, CompilerServices services);

    // The refusal of a file the built-in engine does not take, or of a hook
    // step's file that left its group.
    static std::string refusal(const EngineID& engine);
};

}  // namespace pelorin
