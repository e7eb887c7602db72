/*
 * Plans the minification of an HTML file by a Node script and words what came of it. The plan
 * packs the paths into JSON and hands them with the script template to the shared Node step. After
 * the run, the exit status and the two trimmed output streams decide severity and message, while a
 * run that threw an exception is worded separately.
 */
#include "pipeline/HtmlMinifierEngine.h"

#include <nlohmann/json.hpp>

#include "model/Entities.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/NodeTemplateStep.h"
#include "pipeline/ScriptTemplate.h"
#include "pipeline/StepContext.h"

namespace pelorin {

namespace {

// The template is built on the first call and then shared, so the returned reference stays valid
// for later plans.
const ScriptTemplate& minifierTemplate() {
    static const ScriptTemplate script("htmlMinifierAPI", "js", "critical parts of its HTML-minifier");
    return script;
}

}  // namespace

std::optional<std::string> HtmlMinifierEngine::parametersJson(const LPFile& file,
                                                              const std::string& readingFileAt,
                                                              const std::optional<std::string>& outputPath) {
    // A path handed in wins over the file's own output path; with neither there are no parameters.
    const auto output = outputPath ? outputPath : file.outputFullPath();
    if (!output) return std::nullopt;
    nlohmann::json p;
    p["appNodeModulesFolderFullPath"] = BundledTools::nodeModulesFolderPath();
    p["inputFullPath"] = readingFileAt;
    p["outputFullPath"] = *output;
    return p.dump();
}

EngineStepPlan HtmlMinifierEngine::makePlan(const LPFile& file, const std::string& readingFileAt,
                                            const BuildTaskGroup& group) {
    const auto output = group.outputPathFor(file);
    const auto parameters = parametersJson(file, readingFileAt, output);
    const auto input = file.inputFullPath();
    // The output is checked on its own because parametersJson may have fallen back to the file's
    // path: a group without an output path still fails the plan.
    if (!parameters || !output || !input) return EngineStepPlan::failure(cannotRunMessage);
    return nodeTemplateStep(minifierTemplate(), *parameters, *input, *output, group);
}

EngineOutcome HtmlMinifierEngine::outcomeFor(const ToolRunner::Result& result) {
    const auto error = result.trimmedStandardError();
    const auto details = result.trimmedStandardOutput();
    // The exit status is judged before the text. With status 0, "x" on standard error gives only a
    // warning, "Minified successfully, but with warnings: x", and standard output is then not
    // reported.
    if (result.terminationStatus != 0) {
        if (error) return EngineOutcome::failure("Minification failed with this error: " + *error);
        return EngineOutcome::failure(
            "Minification failed because of an unknown error. Ensure your HTML is error-free, then try again.");
    }
    if (error)
        return EngineOutcome::withResult(LPCompilerResultType::warning,
                                         {"Minified successfully, but with warnings: " + *error});
    if (details)
        return EngineOutcome::withResult(LPCompilerResultType::success,
                                         {"Minified successfully, with details: " + *details});
    return EngineOutcome::withResult(LPCompilerResultType::success, {"Minified successfully."});
}

EngineOutcome HtmlMinifierEngine::outcomeFor(const std::exception& error) {
    // The kind can be read only once the cast has shown that the exception is a
    // ToolRunner::Failure; other exceptions get the general launch wording below.
    if (const auto* failure = dynamic_cast<const ToolRunner::Failure*>(&error);
        failure && failure->kind() == ToolRunner::Failure::Kind::outputFolderCreationFailed) {
        return EngineOutcome::failure(
            "Compiling failed because Pelorin could not create the output folder for this file. Verify you have "
            "permission to write to that location, then try again.");
    }
    return EngineOutcome::failure(ToolRunner::failureMessage(error, "Minification failed with this launch error: "));
}

Task<EngineOutcome> HtmlMinifierEngine::minify(ToolRunner::Request request) {
    // The lambdas select between the two outcomeFor overloads: one for a finished run, one for an
    // exception, whose extra string is not used.
    return ToolRunner::runJudged(
        std::move(request), [](const ToolRunner::Result& result) { return outcomeFor(result); },
        [](const std::exception& error, const std::string&) { return outcomeFor(error); });
}

EngineStepPlan HtmlMinifierEngine::makePlan(const StepContext& context) {
    return makePlan(*context.liveFile(), context.step.inputPath, context.liveGroup());
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): a coroutine keeps its parameters by value
Task<EngineOutcome> HtmlMinifierEngine::run(ToolRunner::Request request, ResolvedStep) {
    return minify(std::move(request));
}

}  // namespace pelorin
