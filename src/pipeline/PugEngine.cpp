/*
 * Turns a Pug file into a node run and the run's result into a message for the user. Planning
 * gathers paths and options into one JSON text, which the script template and `nodeTemplateStep`
 * make into a request; running passes that request to `ToolRunner::runJudged`, which calls back
 * into one of the two `outcomeFor` overloads, for a finished run or for one that did not start. A
 * missing path ends in a failure plan, before anything is launched.
 */
#include "pipeline/PugEngine.h"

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
    static const ScriptTemplate script("pugAPI", "js", "critical parts of Pug");
    return script;
}

}  // namespace

std::optional<std::string> PugEngine::parametersJson(const LPFilePUG& file, const std::string& readingFileAt,
                                                     const std::optional<std::string>& outputPath) {
    // A path given by the caller wins over the file's stored one.
    const auto output = outputPath ? outputPath : file.outputFullPath();
    LPProject* project = file.parentProject();
    LPProjectRootFolder* rootFolder = project ? project->rootFolder() : nullptr;
    const auto root = rootFolder ? rootFolder->inputFullPath() : std::nullopt;
    if (!output || !root) return std::nullopt;
    nlohmann::json p;
    p["appNodeModulesFolderFullPath"] = BundledTools::nodeModulesFolderPath();
    p["inputFullPath"] = readingFileAt;
    p["outputFullPath"] = *output;
    p["baseDir"] = *root;
    // The name comes from the file actually read, which in a chain may differ from the project's
    // source: "/tmp/step.pug" gives "step.pug".
    p["inputFilename"] = fs::path(readingFileAt).filename().string();
    p["compileDebugBool"] = file.compileDebug().value_or(false);
    // Only `compact` turns this off, so a file without a style is rendered pretty.
    p["prettyBool"] = file.outputStyleOr(PugOutputStyle::pretty) != PugOutputStyle::compact;
    return p.dump();
}

EngineStepPlan PugEngine::makePlan(const LPFilePUG& file, const std::string& readingFileAt,
                                   const BuildTaskGroup& group) {
    const auto output = group.outputPathFor(file);
    const auto parameters = parametersJson(file, readingFileAt, output);
    const auto input = file.inputFullPath();
    // `parametersJson` falls back on the stored output path, so it can succeed while the group has
    // none; `output` therefore needs its own check before it is dereferenced.
    if (!parameters || !output || !input) return EngineStepPlan::failure(cannotRunMessage);
    return nodeTemplateStep(pugTemplate(), *parameters, *input, *output, group);
}

EngineOutcome PugEngine::outcomeFor(const ToolRunner::Result& result) {
    return toolRunOutcome(result.terminationStatus, result.trimmedStandardError(), "Compiling", "Compiled");
}

EngineOutcome PugEngine::outcomeFor(const std::exception& error, const std::string& outputFolder) {
    return toolLaunchFailure(error, outputFolder, "Compiling", "Compiling failed: ");
}

Task<EngineOutcome> PugEngine::compile(ToolRunner::Request request) {
    return ToolRunner::runJudged(
        std::move(request), [](const ToolRunner::Result& result) { return outcomeFor(result); },
        [](const std::exception& error, const std::string& folder) { return outcomeFor(error, folder); });
}

EngineStepPlan PugEngine::makePlan(const StepContext& context) {
    return makePlan(context.fileAs<LPFilePUG>(), context.step.inputPath, context.liveGroup());
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): a coroutine keeps its parameters by value
Task<EngineOutcome> PugEngine::run(ToolRunner::Request request, ResolvedStep) {
    return compile(std::move(request));
}

}  // namespace pelorin
