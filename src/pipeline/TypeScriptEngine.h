#pragma once
// The TypeScript step: compiles one TypeScript file to JavaScript with the
// native "tsc" executable of the engines folder, launched directly (no node).
// A project either lets its own tsconfig.json decide ("-p" and its path) or
// has the whole command line built from its TypeScript settings and the
// file's options (the default).
//
// With the built command line the compiler emits nothing when the file has
// errors, so a broken file leaves its last good output in place. A run that
// exits 0 but did not write the expected output is reported as a failure:
// the chain must not go on with a stale or missing file.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/EngineOutcome.h"
#include "pipeline/EngineStepPlan.h"
#include "pipeline/ToolRunner.h"
#include "platform/Task.h"

namespace pelorin {

class BuildTaskGroup;
class LPFileTS;
struct ResolvedStep;
class StandardResult;
class StepContext;

class TypeScriptEngine {
public:
    TypeScriptEngine() = delete;

    static constexpr const char* missingPathsMessage =
        "Compiling failed because either the input path, project path, or settings object for this file was "
        "nil.";
    static constexpr const char* missingTsconfigMessage =
        "Compiling failed because this project's TypeScript options are set to use the project's own "
        "tsconfig.json file, but there is no tsconfig.json in the project's root folder. Add one, or change that "
        "setting back to letting Pelorin's options decide.";

    static constexpr const char* libListTooLongMessage =
        "Compiling failed because the project's TypeScript Lib setting is longer than any list of lib names: "
        "the compiler could not be started with it. Shorten it in the project's TypeScript settings.";

    static constexpr const char* declarationFileMessage =
        "This file was not compiled because it is a declaration file: it only describes types, and the TypeScript "
        "compiler writes no output for it. Set it to be ignored; the files that use its types still see them.";
    static constexpr const char* tsconfigBundleMessage =
        "Compiling failed because this file is set to be bundled, but bundling is not used when the project's "
        "TypeScript options are set to use the project's own tsconfig.json file: the compiler then writes what "
        "that file says, where it says. Set this file's bundle format to none, or change that setting back to "
        "letting Pelorin's options decide.";

    // The compiler in the engines folder, looked up once (the alert is shown
    // when it is missing; the path is then empty).
    static const std::string& pathToTSCompiler();

    // The step's plan for the file writing `writingTo` (the file's output or
    // a path in the chain's scratch folder). Main thread.
    static EngineStepPlan makePlan(const LPFileTS& file, const std::string& writingTo,
                                   const BuildTaskGroup& group, const StandardResult& result);
    // The step of the engine table: the plan for the context's live file.
    static EngineStepPlan makePlan(const StepContext& context);
    // The step's tool run (the engine table's run).
    static Task<EngineOutcome> run(ToolRunner::Request request, ResolvedStep step);

    // Runs the request; `expectedOutput` is the file the compiler must write
    // (none with the project's own tsconfig.json, which says where the
    // compiler writes). Never throws.
    static Task<EngineOutcome> compile(ToolRunner::Request request,
                                       std::optional<std::string> expectedOutput);
    // Whether the request runs the compiler on the project's tsconfig.json.
    static bool readsProjectConfigFile(const ToolRunner::Request& request);
    // The outcome of a finished run; `wroteOutput` says whether the expected
    // output was written by it. A failure's report lists the errors the
    // compiler placed in files (names relative to `workingFolder`).
    static EngineOutcome outcomeFor(const ToolRunner::Result& result, bool wroteOutput,
                                    const std::string& expectedOutput, const std::string& workingFolder = {});

    // Helpers of the command line.
    // Pieces split at ",", trimmed, empty ones dropped, joined by ",".
    static std::string tidiedCommaList(const std::optional<std::string>& text);
    // `path` below `prefix` without the prefix and one leading "/"; the last
    // path component when it is not below.
    static std::string strippingPrefix(const std::string& prefix, const std::string& path);
    // The folder that, given as --outDir with --rootDir `mirrorRoot`, makes
    // the compiler write `target` for `input`; `fallback` when `target` does
    // not end with the mirrored relative path.
    static std::string outputFolder(const std::string& target, const std::string& input,
                                    const std::string& mirrorRoot, const std::string& fallback);
    static std::string commandLineNameForTarget(std::int64_t raw);
    static std::string commandLineNameForModule(std::int64_t raw);
};

}  // namespace pelorin
