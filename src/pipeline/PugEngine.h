#pragma once
// The Pug step: renders a Pug template (".pug", ".jade") to HTML with the
// engines' pug package, through engines/templates/pugAPI.js run by the
// engines' node. The script takes its values as one JSON object; it writes
// the output itself and reports problems on standard error.
#include <optional>
#include <string>

#include "pipeline/EngineOutcome.h"
#include "pipeline/EngineStepPlan.h"
#include "pipeline/ToolRunner.h"
#include "platform/Task.h"

namespace pelorin {

class BuildTaskGroup;
class LPFilePUG;
struct ResolvedStep;
class StepContext;

class PugEngine {
public:
    PugEngine() = delete;

    static constexpr const char* cannotRunMessage =
        "Compiling failed because either the input/output path for this file was nil or Pelorin could not create "
        "an executable script.";

    // The script's parameters for the file reading `readingFileAt`; absent
    // when the file has no output path, project, root folder or root path.
    // `outputPath`: where the output goes (absent: the file's stored output
    // path).
    static std::optional<std::string> parametersJson(const LPFilePUG& file, const std::string& readingFileAt,
                                                     const std::optional<std::string>& outputPath = std::nullopt);

    // The node run, or a failure. Main thread.
    static EngineStepPlan makePlan(const LPFilePUG& file, const std::string& readingFileAt,
                                   const BuildTaskGroup& group);
    // The step of the engine table: the plan for the context's live file.
    static EngineStepPlan makePlan(const StepContext& context);
    // The step's tool run (the engine table's run).
    static Task<EngineOutcome> run(ToolRunner::Request request, ResolvedStep step);

    // Runs the request and says how it went; never throws.
    static Task<EngineOutcome> compile(ToolRunner::Request request);
    static EngineOutcome outcomeFor(const ToolRunner::Result& result);
    // The outcome of a run that did not start: the output folder could not
    // be made, or the program could not be launched.
    static EngineOutcome outcomeFor(const std::exception& error, const std::string& outputFolder);
};

}  // namespace pelorin
