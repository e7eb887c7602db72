/*
 * Turns a Haml file's settings into a command line for the bundled compiler, runs it and words the
 * outcome. makeCompileRequest joins the options, the two paths and the group's environment into a
 * request, which compile then runs. An exception from the run goes to outcomeFor, while a finished
 * run is judged by the outcome code for Ruby template compilers.
 */
#include "pipeline/EngineHAML.h"

#include "model/Entities.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/RubyTemplateCompilerOutcome.h"

namespace pelorin {

namespace {

const std::string& compilerPath() {
    static const std::string path = BundledTools::hamlPath();
    return path;
}

}  // namespace

std::vector<std::string> EngineHAML::options(const LPFileHAML& file) {
    std::vector<std::string> arguments;
    // An unset option counts as off, so a file with no settings gets only the format and encoding
    // arguments.
    if (file.useUnixNewlines().value_or(false)) arguments.push_back("--unix-newlines");
    if (file.useDoubleQuotes().value_or(false)) arguments.push_back("-q");
    if (file.escapeHTMLCharacters().value_or(false)) arguments.push_back("-e");
    if (file.noEscapeInAttributes().value_or(false)) arguments.push_back("--no-escape-attrs");
    if (file.useCDATA().value_or(false)) arguments.push_back("--cdata");
    arguments.push_back("--format");
    // Unset or 0 gives xhtml and 1 gives html4; every other number, such as 2, 7 or -1, gives
    // html5.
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

EngineStepPlan EngineHAML::makeCompileRequest(const LPFileHAML& file, const BuildTaskGroup& group) {
    const auto input = file.inputFullPath();
    const auto output = group.outputPathFor(file);
    // Without this check the dereferences of `input` and `output` below would be undefined for a
    // file lacking either path.
    if (!input || !output) return EngineStepPlan::failure(missingPathsMessage);
    ToolRunner::Request request;
    request.executablePath = compilerPath();
    request.arguments = options(file);
    // The paths are positional: input first, then output, both after the options.
    request.arguments.push_back(*input);
    request.arguments.push_back(*output);
    request.environment = group.launchEnvironment();
    request.outputFolderToCreate = RubyTemplateCompilerOutcome::outputFolderToCreate(*output);
    return EngineStepPlan::run(std::move(request));
}

EngineOutcome EngineHAML::outcomeFor(const std::exception& error, const std::string& outputFolder) {
    // The pointer form of dynamic_cast gives null for any other exception type, which then falls
    // through to the launch message.
    if (const auto* failure = dynamic_cast<const ToolRunner::Failure*>(&error);
        failure && failure->kind() == ToolRunner::Failure::Kind::outputFolderCreationFailed) {
        return EngineOutcome::failure("Compiling failed because this output folder could not be created: " +
                                      outputFolder + " Check permissions and try again.");
    }
    return EngineOutcome::failure(
        std::string("Compiling failed because the HAML compiler failed to launch. Restarting your computer to "
                    "reset the Ruby environment may solve this issue. ") +
        error.what());
}

Task<EngineOutcome> EngineHAML::compile(ToolRunner::Request request) {
    // Saved before the request is moved away; an unset folder becomes an empty string.
    const std::string folder = request.outputFolderToCreate.value_or("");
    ToolRunner::Result result;
    try {
        Task<ToolRunner::Result> run = ToolRunner::run(std::move(request));
        result = co_await run;
    } catch (const std::exception& error) {
        co_return outcomeFor(error, folder);
    }
    co_return RubyTemplateCompilerOutcome::make(result);
}

Task<std::string> EngineHAML::version() {
    Task<std::string> reported = BundledTools::reportedVersion(compilerPath(), {"--version"}, "Haml ", "Haml");
    co_return co_await reported;
}

}  // namespace pelorin
