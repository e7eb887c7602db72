#pragma once
// The Rollup step: bundles a JavaScript or TypeScript entry file and what it
// imports into one file in the module format the file asks for, with the
// engines' rollup and its plug-ins, through engines/templates/rollupAPI.js,
// whose values arrive as one JSON object. A JavaScript file set to be
// transpiled with Babel is transpiled inside the same run. The step reads
// the file it is given (the source, or the TypeScript step's intermediate
// output) and writes the path it is given.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/EntityEnums.h"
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

class RollupEngine {
public:
    RollupEngine() = delete;

    static constexpr const char* cannotRunMessage =
        "Compiling failed because either the input/output path for this file was nil or Pelorin could not create "
        "an executable script.";

    // Rollup's name of a bundle format; nothing for 0 (no bundling) and
    // values out of range.
    static std::optional<std::string> formatName(BundleFormat bundleFormat);
    // The bundle's module name, made from the output file's name.
    static std::string moduleName(const std::string& outputPath);
    // "target:::replacement" entries with "$NAME" replacements taken from the
    // project's variables ("NAME:::value"); empty unless both lists exist.
    static std::vector<std::pair<std::string, std::string>> replacements(
        const std::optional<std::vector<std::string>>& entries,
        const std::optional<std::vector<std::string>>& variables);
    // "module:::global" entries: the externals, and the globals of those
    // that name one.
    struct Externals {
        std::vector<std::string> modules;
        std::map<std::string, std::string> globals;
    };
    static Externals externals(const std::optional<std::vector<std::string>>& entries);

    // The script's parameters (JSON text), or nothing when the file cannot
    // be bundled (no project paths, bundle format 0 or out of range).
    static std::optional<std::string> scriptParameters(const LPFile& file, const std::string& readingFileAt,
                                                       const std::string& writingTo,
                                                       const std::optional<std::string>& originPath,
                                                       const StandardResult& result);

    // The step's plan: an in-process job running node, or a failure. Main
    // thread.
    static EngineStepPlan makePlan(const LPFile& file, const std::string& readingFileAt,
                                   const std::string& writingTo, const BuildTaskGroup& group,
                                   const StandardResult& result);
    // The step of the engine table: the plan for the context's live file.
    static EngineStepPlan makePlan(const StepContext& context);

    // Runs the request and says how it went; never throws.
    static Task<EngineOutcome> bundle(ToolRunner::Request request, bool ranBabel);
    static EngineOutcome outcomeFor(const ToolRunner::Result& result, bool ranBabel);
};

}  // namespace pelorin
