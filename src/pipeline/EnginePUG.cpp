/*
 * Compiles Pug through a script template that receives its paths and options as one JSON text. The
 * StepContext form of makePlan unpacks the context for the other form, which collects the
 * parameters and hands them to nodeTemplateStep. When the step runs, compile sends a finished run
 * and an exception to the matching outcomeFor overload, so both end as an EngineOutcome.
 */
#include "pipeline/EnginePUG.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "model/Entities.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/NodeTemplateStep.h"
#include "pipeline/ScriptTemplate.h"
#include "pipeline/StepContext.h"
#include "pipeline/ToolRunOutcome.h"

namespace pelorin {

namespace fs = std::filesystem;

namespace {

const ScriptTemplate& pugTemplate() {
    // Built on first use and then shared by later plans.
    static const ScriptTemplate script("pugAPI", "js", "critical parts of Pug");
    return script;
}

}  // namespace

// Returns nothing without an output path or a project root, since the root becomes the script's
// baseDir.
std::optional<std::string> EnginePUG::parametersJson(const LPFilePUG& file, const std::string& readingFileAt,
                                                     const std::optional<std::string>& outputPath) {
    // A path from the caller wins over the file's own. makePlan passes the group's path; if that
    // is absent the file's own is used here, but makePlan still refuses the step.
    const auto output = outputPath ? outputPath : file.outputFullPath();
    LPProject* project = file.parentProject();
    LPProjectRootFolder* rootFolder = project ? project->rootFolder() : nullptr;
    const auto root = rootFolder ? rootFolder->inputFullPath() : std::nullopt;
    if (!output || !root) return std::nullopt;
    nlohmann::json p;
    p["appNodeModulesFolderFullPath"] = BundledTools::nodeModulesFolderPath();
    // The script reads from this path, which can differ from the file's own input path, and the
    // file name below follows it.
    p["inputFullPath"] = readingFileAt;
    p["outputFullPath"] = *output;
    p["baseDir"] = *root;
    p["inputFilename"] = fs::path(readingFileAt).filename().string();
    p["compileDebugBool"] = file.compileDebug().value_or(false);
    // Only the compact style turns this off; a file without a style counts as pretty.
    p["prettyBool"] = file.outputStyleOr(PugOutputStyle::pretty) != PugOutputStyle::compact;
    return p.dump();
}

EngineStepPlan EnginePUG::makePlan(const LPFilePUG& file, const std::string& readingFileAt,
                                   const BuildTaskGroup& group) {
    const auto output = group.outputPathFor(file);
    const auto parameters = parametersJson(file, readingFileAt, output);
    const auto input = file.inputFullPath();
    if (!parameters || !output || !input) return EngineStepPlan::failure(cannotRunMessage);
    // The path passed here is the file's own input, not the one being read, which is already in
    // the parameters.
    return nodeTemplateStep(pugTemplate(), *parameters, *input, *output, group, cannotRunMessage);
}

EngineOutcome EnginePUG::outcomeFor(const ToolRunner::Result& result) {
    return toolRunOutcome(result.terminationStatus, result.trimmedStandardError(), "Compiling", "Compiled");
}

EngineOutcome EnginePUG::outcomeFor(const std::exception& error, const std::string& outputFolder) {
    return toolLaunchFailure(error, outputFolder, "Compiling", "Compiling failed: ");
}

Task<EngineOutcome> EnginePUG::compile(ToolRunner::Request request) {
    // Wrapped in lambdas because outcomeFor is overloaded, and its bare name would not say which
    // form is meant.
    return ToolRunner::runJudged(
        std::move(request), [](const ToolRunner::Result& result) { return outcomeFor(result); },
        [](const std::exception& error, const std::string& folder) { return outcomeFor(error, folder); });
}

EngineStepPlan EnginePUG::makePlan(const StepContext& context) {
    return makePlan(context.fileAs<LPFilePUG>(), context.step.inputPath, context.liveGroup());
}

Task<EngineOutcome> EnginePUG::run(ToolRunner::Request request, ResolvedStep) {  // NOLINT(performance-unnecessary-value-param): a coroutine keeps its parameters by value
    return compile(std::move(request));
}

}  // namespace pelorin
