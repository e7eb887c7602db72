/*
 * Plans, runs and judges the minifying of one stylesheet by a node script. Planning comes first:
 * it decides from the file's stored settings and the build environment whether the step runs at
 * all, checks the paths and project settings, and packs them as JSON into a tool request. That
 * request carries what the run needs, so running it no longer touches the file or its project. The
 * exit status and standard error are then turned into the outcome.
 */
#include "pipeline/LightningCSSEngine.h"

#include <filesystem>

#include <nlohmann/json.hpp>

#include "log/StandardResult.h"
#include "model/Entities.h"
#include "model/FileCapabilities.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/PostCSSEngine.h"
#include "pipeline/ScriptTemplate.h"
#include "pipeline/StepContext.h"
#include "shared/SharedConstants.h"

namespace pelorin {

namespace fs = std::filesystem;

namespace {

// The static local is built on the first call and shared by later plans.
const ScriptTemplate& lightningTemplate() {
    static const ScriptTemplate script("cssLightningAPI", "mjs", "LightningCSS");
    return script;
}

bool environmentalTrue(const Value& raw, int buildEnvironment) {
    return boolValue(
        environmentalBoolFromStored(raw.toInteger(), EnvironmentalBool::never, EnvironmentalBool::never),
        buildEnvironment);
}

}  // namespace

EngineStepPlan LightningCSSEngine::makePlan(const LPFile& file, const std::string& readingFileAt,
                                            const BuildTaskGroup& group, StandardResult& result) {
    const int environment = result.buildEnvironment();
    bool shouldRun =
        environmentalTrue(capabilityValue(file, FileCapability::PostCSSable, "cssoStyle"), environment);
    // A Less file set to minified output runs this step even when cssoStyle says no for the
    // environment. The cast relies on the kind check before it.
    if (file.isKindOf("LPFileLESS") && static_cast<const LPFileLESS&>(file).outputStyleOr(
                                           LessOutputStyle::normal) == LessOutputStyle::minified)
        shouldRun = true;
    if (!shouldRun) return EngineStepPlan::skip();

    LPProject* project = file.parentProject();
    const auto output = group.outputPathFor(file);
    // Each lookup passes a null on instead of following it, so a file without a project reaches
    // the checks below with empty values.
    LPProjectSettings* settings = project ? project->settings() : nullptr;
    const auto browsers = settings ? settings->browserslistString() : std::nullopt;
    LPProjectRootFolder* rootFolder = project ? project->rootFolder() : nullptr;
    const auto root = rootFolder ? rootFolder->inputFullPath() : std::nullopt;
    // The explanation goes into the shared result here, so the returned failure has no message of
    // its own. The type is only ever raised: a result already at error or above keeps its type.
    if (!project || !output || output->empty() || !settings || !browsers) {
        result.addResultMessage(PostCSSEngine::missingOnDiskMessage);
        if (result.resultType() < LPCompilerResultType::error) result.setResultType(LPCompilerResultType::error);
        return EngineStepPlan::failure();
    }
    // The root folder becomes the tool's working directory, so a project without one cannot run.
    // Unlike the check above, this failure carries its own message and leaves the result alone.
    if (!root || root->empty()) return EngineStepPlan::failure(cannotRunMessage);

    nlohmann::json p;
    p["writeSourceMapBool"] =
        environmentalTrue(capabilityValue(file, FileCapability::PostCSSable, "sourceMapStyle"), environment);
    p["inputFullPath"] = readingFileAt;
    p["outputFullPath"] = *output;
    p["outputFilename"] = fs::path(*output).filename().string();
    p["browsersListString"] = *browsers;
    p["appBundleNodeModulesPath"] = BundledTools::nodeModulesFolderPath();

    ToolRunner::Request request;
    request.executablePath = BundledTools::nodeExecutablePath();
    // Makes node read script text passed to it as an ES module. Node's own options must precede
    // the script's arguments, so the template's arguments are appended after this one.
    request.arguments = {"--input-type=module"};
    try {
        const std::vector<std::string> node = lightningTemplate().nodeArguments(p.dump());
        request.arguments.insert(request.arguments.end(), node.begin(), node.end());
    } catch (const ScriptTemplate::Missing& missing) {
        return EngineStepPlan::failure(missing.what());
    }
    request.workingDirectory = *root;
    request.environment = group.launchEnvironment();
    // An output of /site/out/in.css gives /site/out, both as the folder to create and as the
    // folder opened for writing.
    request.outputFolderToCreate = fs::path(*output).parent_path().string();
    // It writes by path: what it writes in the output's folder goes through
    // the folder opened for it.
    request.outputFolderPath = *request.outputFolderToCreate;
    return EngineStepPlan::run(std::move(request));
}

// The exit status decides before the text does: status 1 with text is an error quoting it, while
// status 0 with the same text is only a warning.
EngineOutcome LightningCSSEngine::outcomeFor(const ToolRunner::Result& result) {
    const std::optional<std::string> text = result.trimmedStandardError();
    if (result.terminationStatus != 0) {
        if (text) return EngineOutcome::failure("LightningCSS failed to minify the output: " + *text);
        return EngineOutcome::failure("LightningCSS failed because an unknown error occurred.");
    }
    if (text)
        return EngineOutcome::withResult(LPCompilerResultType::warning,
                                         {"LightningCSS minified the output with warnings:\n\n" + *text});
    return EngineOutcome::withResult(LPCompilerResultType::success, {"LightningCSS minified the output successfully."});
}

// The first callback judges a run that finished; the second turns an exception into a failure
// outcome, so callers handle one kind of answer.
Task<EngineOutcome> LightningCSSEngine::minify(ToolRunner::Request request) {
    return ToolRunner::runJudged(
        std::move(request), [](const ToolRunner::Result& result) { return outcomeFor(result); },
        [](const std::exception& error, const std::string&) {
            return EngineOutcome::failure(std::string("LightningCSS failed. ") + error.what());
        });
}

// Call this only while the context still has its live file, because the pointer is dereferenced
// directly.
EngineStepPlan LightningCSSEngine::makePlan(const StepContext& context) {
    return makePlan(*context.liveFile(), context.step.inputPath, context.liveGroup(), context.result);
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): a coroutine keeps its parameters by value
Task<EngineOutcome> LightningCSSEngine::run(ToolRunner::Request request, ResolvedStep) {
    return minify(std::move(request));
}

}  // namespace pelorin
