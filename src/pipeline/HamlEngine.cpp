/*
 * Builds the command line for the Haml compiler and runs it. The StepContext form of makePlan
 * finds the live file and group and hands them to the other form, which checks the paths and the
 * tool before it joins options and paths into a request. run passes that request on to compile,
 * where the code shared by the Ruby template compilers judges it.
 */
#include "pipeline/HamlEngine.h"

#include "model/Entities.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/RubyTemplateCompilerOutcome.h"
#include "pipeline/StepContext.h"

namespace pelorin {

namespace {

const std::string& compilerPath() {
    static const std::string path = BundledTools::hamlPath();
    return path;
}

}  // namespace

// An option that was never set counts as off, so a file with nothing set gives just "--format",
// "xhtml", "-EUTF-8:UTF-8".
std::vector<std::string> HamlEngine::options(const LPFileHAML& file) {
    std::vector<std::string> arguments;
    if (file.useUnixNewlines().value_or(false)) arguments.push_back("--unix-newlines");
    if (file.useDoubleQuotes().value_or(false)) arguments.push_back("-q");
    if (file.escapeHTMLCharacters().value_or(false)) arguments.push_back("-e");
    if (file.noEscapeInAttributes().value_or(false)) arguments.push_back("--no-escape-attrs");
    if (file.useCDATA().value_or(false)) arguments.push_back("--cdata");
    arguments.push_back("--format");
    // Unset and 0 mean xhtml and 1 means html4; every other number, negative ones too, ends at
    // html5, so a stored value cannot leave "--format" without its argument.
    switch (file.outputFormat().value_or(0)) {
        case 0:
            arguments.push_back("xhtml");
            break;
        case 1:
            arguments.push_back("html4");
            break;
        default:
            arguments.push_back("html5");
            break;
    }
    arguments.push_back("-EUTF-8:UTF-8");
    return arguments;
}

EngineStepPlan HamlEngine::makePlan(const LPFileHAML& file, const BuildTaskGroup& group) {
    const auto input = file.inputFullPath();
    const auto output = group.outputPathFor(file);
    if (!input || !output) return EngineStepPlan::failure(missingPathsMessage);
    // Checked after the paths, so a file that lacks a path reports that even when the compiler is
    // missing too.
    if (compilerPath().empty())
        return EngineStepPlan::failure(BundledTools::missingComponentText(BundledTools::hamlDescription));
    return EngineStepPlan::run(RubyTemplateCompilerOutcome::request(compilerPath(), options(file), *input,
                                                                    *output, group.launchEnvironment()));
}

namespace {

const std::string notLaunchedMessage =
    "Compiling failed because the HAML compiler failed to launch. Restarting your computer "
    "to reset the Ruby environment may solve this issue. ";

}  // namespace

Task<EngineOutcome> HamlEngine::compile(ToolRunner::Request request) {
    Task<EngineOutcome> compiled = RubyTemplateCompilerOutcome::compile(std::move(request), notLaunchedMessage);
    co_return co_await compiled;
}

EngineStepPlan HamlEngine::makePlan(const StepContext& context) {
    return makePlan(context.fileAs<LPFileHAML>(), context.liveGroup());
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): a coroutine keeps its parameters by value
Task<EngineOutcome> HamlEngine::run(ToolRunner::Request request, ResolvedStep) {
    return compile(std::move(request));
}

}  // namespace pelorin
