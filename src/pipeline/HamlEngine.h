#pragma once
// The Haml step: compiles a Haml template to HTML with the engines' "haml"
// command (engines/haml/bin/haml), which reads the input path and writes the
// output path itself.
#include <string>
#include <vector>

#include "pipeline/EngineOutcome.h"
#include "pipeline/EngineStepPlan.h"
#include "pipeline/ToolRunner.h"
#include "platform/Task.h"

namespace pelorin {

class BuildTaskGroup;
class LPFileHAML;
struct ResolvedStep;
class StepContext;

class HamlEngine {
public:
    HamlEngine() = delete;

    static constexpr const char* missingPathsMessage =
        "Compiling failed because this file's input path or output path was missing.";

    // The compiler's arguments for the file's options, before the paths.
    static std::vector<std::string> options(const LPFileHAML& file);

    // The compiler run, or a failure when a path is missing. Main thread.
    static EngineStepPlan makePlan(const LPFileHAML& file, const BuildTaskGroup& group);
    // The step of the engine table: the plan for the context's live file.
    static EngineStepPlan makePlan(const StepContext& context);
    // The step's tool run (the engine table's run).
    static Task<EngineOutcome> run(ToolRunner::Request request, ResolvedStep step);

    // Runs the request and says how it went; never throws.
    static Task<EngineOutcome> compile(ToolRunner::Request request);
};

}  // namespace pelorin
