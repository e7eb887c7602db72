/*
 * Turns a Slim file's settings into a command line and runs the bundled compiler with it. Planning
 * comes first and gives either a failure with its message or a complete request; run then passes
 * that request through compile to the outcome code shared by Ruby template compilers, so nothing
 * is read from the file again once the plan is made.
 */
#include "pipeline/SlimEngine.h"

#include <filesystem>

#include "model/Entities.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/RubyTemplateCompilerOutcome.h"
#include "pipeline/StepContext.h"

namespace pelorin {

namespace {

// Looked up on the first call and kept until the process ends, so a later change of the path is
// not noticed.
const std::string& compilerPath() {
    static const std::string path = BundledTools::slimPath();
    return path;
}

}  // namespace

std::vector<std::string> SlimEngine::options(const LPFileSLIM& file) {
    std::vector<std::string> arguments;
    if (file.outputStyleOr(SlimOutputStyle::pretty) == SlimOutputStyle::pretty)
        arguments.push_back("--pretty");
    if (file.railsCompatible().value_or(false)) arguments.push_back("--rails");
    if (file.logicless().value_or(false)) {
        arguments.push_back("--option");
        arguments.push_back("logic_less=true");
    }
    // Each branch below adds exactly one value, so this flag is never left without one; an unset
    // or unknown format falls to html.
    arguments.push_back("--option");
    switch (file.outputFormat().value_or(0)) {
        case 2:
            arguments.push_back("format=:xml");
            break;
        case 1:
            arguments.push_back("format=:xhtml");
            break;
        default:
            arguments.push_back("format=:html");
            break;
    }
    return arguments;
}

EngineStepPlan SlimEngine::makePlan(const LPFileSLIM& file, const BuildTaskGroup& group) {
    const auto input = file.inputFullPath();
    const auto output = group.outputPathFor(file);
    // Paths are checked before the compiler, so a file lacking one gets that message even when the
    // compiler is missing too.
    if (!input || !output) return EngineStepPlan::failure(missingPathsMessage);
    if (compilerPath().empty())
        return EngineStepPlan::failure(BundledTools::missingComponentText(BundledTools::slimDescription));
    ToolRunner::Request request = RubyTemplateCompilerOutcome::request(compilerPath(), options(file), *input,
                                                                       *output, group.launchEnvironment());
    request.workingDirectory = std::filesystem::path(*input).parent_path().string();
    // Replaces any RUBYOPT already in the request, so that Ruby reads files as UTF-8 whatever the
    // locale says.
    request.environment["RUBYOPT"] = "-E utf-8";
    return EngineStepPlan::run(std::move(request));
}

namespace {

const std::string notLaunchedMessage =
    "The Slim compiler failed to launch. Restarting your computer to reset the Ruby environment "
    "may solve this issue. ";

}  // namespace

Task<EngineOutcome> SlimEngine::compile(ToolRunner::Request request) {
    // The request is moved on, while the inner task lives in this coroutine's frame until it has
    // finished.
    Task<EngineOutcome> compiled = RubyTemplateCompilerOutcome::compile(std::move(request), notLaunchedMessage);
    co_return co_await compiled;
}

EngineStepPlan SlimEngine::makePlan(const StepContext& context) {
    return makePlan(context.fileAs<LPFileSLIM>(), context.liveGroup());
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): a coroutine keeps its parameters by value
Task<EngineOutcome> SlimEngine::run(ToolRunner::Request request, ResolvedStep) {
    return compile(std::move(request));
}

}  // namespace pelorin
