#pragma once
// The CoffeeScript step: compiles a CoffeeScript or literate CoffeeScript
// file to JavaScript with the engines' coffeescript package, run by the
// engines' node with a plain command line. A file that prepends or appends
// other files is first joined with them, in concatenation order, into one
// combined source beside the output (its name carries comboFilenameMarker,
// which the folder watcher ignores); JavaScript files in the chain are
// embedded as raw JavaScript between triple backticks. The combined file is
// removed after the run unless a source map refers to it.
#include <optional>
#include <string>
#include <vector>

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

class CoffeeScriptEngine {
public:
    static constexpr const char* comboFilenameMarker = "-pn-source-map-reference";

    // Looks the compiler's command script up in the engines folder (the
    // alert is shown once when it is missing; the path is then empty).
    CoffeeScriptEngine();
    explicit CoffeeScriptEngine(std::string pathToCompiler)
        : pathToCOFFEECompiler_(std::move(pathToCompiler)) {}

    const std::string& pathToCOFFEECompiler() const { return pathToCOFFEECompiler_; }

    // The step's plan; may write the combined file and set the result's
    // origin file. Main thread.
    EngineStepPlan makePlan(LPFile& file, const BuildTaskGroup& group, StandardResult& result) const;
    // The step of the engine table: the plan for the context's live file.
    EngineStepPlan makePlan(const StepContext& context) const;
    // The step's tool run (the engine table's run).
    static Task<EngineOutcome> run(ToolRunner::Request request, ResolvedStep step);

    // The combined source of the files at `paths`, in order; nothing when a
    // file cannot be read (`unreadable` then names it).
    static std::optional<std::string> dataByConcatenatingFiles(const std::vector<std::string>& paths,
                                                               std::string* unreadable = nullptr);
    // The combined file a finished run leaves behind to remove: the last
    // argument when it names a combined file and no source map was asked for.
    static std::optional<std::string> comboFilePendingDeletion(const ToolRunner::Request& request);
    static void deleteComboFile(const std::string& path);

    // Runs the request, removes the combined file and says how it went;
    // never throws.
    static Task<EngineOutcome> compile(ToolRunner::Request request);
    static EngineOutcome outcomeFor(const ToolRunner::Result& result);

  private:
    std::string pathToCOFFEECompiler_;
};

}  // namespace pelorin
