#pragma once
// The Babel step: transpiles JavaScript with the engines' @babel/core and the
// presets and plug-ins the project chose, through
// engines/templates/babelAPI.js, whose values arrive as one JSON object.
//
// Chain mode (Babel reads the file's own source): the file and every file it
// prepends or appends are handed over in concatenation order and the joined,
// transpiled result is written to the file's output. In-place mode (Babel
// follows another step): the script reads the output and writes it back.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "pipeline/EngineOutcome.h"
#include "pipeline/EngineStepPlan.h"
#include "pipeline/ToolRunner.h"
#include "platform/Task.h"

namespace pelorin {

class BuildTaskGroup;
class LPFile;
class LPProjectSettings;
struct ResolvedStep;
class StandardResult;
class StepContext;

class BabelEngine {
public:
    BabelEngine() = delete;

    // The Babel options the Babel and Rollup scripts share, added to
    // `parameters` from the project's settings: nukeAllOptions, babelrc,
    // comments, retainLines, moduleIds, moduleId, auxCommentBefore,
    // auxCommentAfter, exclude, targets, presets, plugins. Presets and
    // plug-ins of the catalogues are full paths in the engines'
    // node_modules; custom entries are bare names node resolves.
    // `defaultTargets` is used when the project has no browsers list.
    static void addBabelOptions(nlohmann::json& parameters, const LPProjectSettings& settings,
                                const std::optional<std::string>& defaultTargets);

    // The script's parameters for `sourcePaths` (JSON text), writing to
    // `outputPath` (absent: the file's stored output path).
    static std::string scriptParameters(const LPFile& file, const std::vector<std::string>& sourcePaths,
                                        const std::optional<std::string>& originPath, const StandardResult& result,
                                        const std::optional<std::string>& outputPath = std::nullopt);

    // The step's plan; `transpilingInputChain` selects chain mode. Main
    // thread.
    static EngineStepPlan makePlan(LPFile& file, bool transpilingInputChain, const BuildTaskGroup& group,
                                   const StandardResult& result);
    // The step of the engine table: the plan for the context's live file.
    static EngineStepPlan makePlan(const StepContext& context);
    // The step's tool run (the engine table's run).
    static Task<EngineOutcome> run(ToolRunner::Request request, ResolvedStep step);

    // Runs the request and says how it went; never throws.
    static Task<EngineOutcome> transpile(ToolRunner::Request request);
    static EngineOutcome outcomeFor(const ToolRunner::Result& result);
};

}  // namespace pelorin
