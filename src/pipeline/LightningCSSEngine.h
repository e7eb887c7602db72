#pragma once
// The LightningCSS step: minifies one stylesheet's CSS with the engines'
// lightningcss package through engines/templates/cssLightningAPI.mjs, whose
// values arrive as one JSON object. Runs only when the file is to be
// minified for the build environment (or a Less file compiled compressed);
// otherwise the step is skipped.
#include <string>

#include "pipeline/EngineOutcome.h"
#include "pipeline/EngineStepPlan.h"
#include "pipeline/ToolRunner.h"
#include "platform/Task.h"

namespace pelorin {

class BuildTaskGroup;
class LPFile;
struct ResolvedStep;
class StandardResult;
class StepContext;

class LightningCSSEngine {
public:
    LightningCSSEngine() = delete;

    static constexpr const char* cannotRunMessage =
        "LightningCSS failed because either the input/output path for this file was nil or Pelorin could not "
        "create an executable script.";

    // The step's plan for the file reading `readingFileAt`: skip, the node
    // run, or a failure (a missing project, output path, settings or
    // browsers list adds a message to the result and raises it to an
    // error). Main thread.
    static EngineStepPlan makePlan(const LPFile& file, const std::string& readingFileAt,
                                   const BuildTaskGroup& group, StandardResult& result);
    // The step of the engine table: the plan for the context's live file.
    static EngineStepPlan makePlan(const StepContext& context);
    // The step's tool run (the engine table's run).
    static Task<EngineOutcome> run(ToolRunner::Request request, ResolvedStep step);

    // Runs the request and says how it went; never throws.
    static Task<EngineOutcome> minify(ToolRunner::Request request);
    static EngineOutcome outcomeFor(const ToolRunner::Result& result);
};

}  // namespace pelorin
