/*
 * Turns a Slim file's settings into a command line for the bundled compiler and the end of that
 * run into an outcome. A plan is made first, from the model file and its task group; the request
 * in it is what the compile task later runs, so that task reads no model object. A result that
 * comes back is judged by the shared Ruby template code, while an exception is worded here.
 */
#include "pipeline/EngineSLIM.h"

#include <filesystem>

#include "model/Entities.h"
#include "pipeline/BuildTaskGroup.h"
#include "pipeline/BundledTools.h"
#include "pipeline/RubyTemplateCompilerOutcome.h"

namespace pelorin {

namespace {

// Looked up on the first call and kept for the life of the process.
const std::string& compilerPath() {
    static const std::string path = BundledTools::slimPath();
    return path;
}

}  // namespace

std::vector<std::string> EngineSLIM::options(const LPFileSLIM& file) {
    std::vector<std::string> arguments;
    // An unset style counts as 0, so a file with no settings at all gets "--pretty --option
    // format=:html".
    if (file.outputStyle().value_or(0) == 0) arguments.push_back("--pretty");
    if (file.railsCompatible().value_or(false)) arguments.push_back("--rails");
    if (file.logicless().value_or(false)) {
        arguments.push_back("--option");
        arguments.push_back("logic_less=true");
    }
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

EngineStepPlan EngineSLIM::makeCompileRequest(const LPFileSLIM& file, const BuildTaskGroup& group) {
    const auto input = file.inputFullPath();
    const auto output = group.outputPathFor(file);
    if (!input || !output) return EngineStepPlan::failure(missingPathsMessage);
    ToolRunner::Request request;
    request.executablePath = compilerPath();
    request.arguments = options(file);
    // The paths follow every option, input before output.
    request.arguments.push_back(*input);
    request.arguments.push_back(*output);
    request.workingDirectory = std::filesystem::path(*input).parent_path().string();
    request.environment = group.launchEnvironment();
    // Set after the group's environment is copied, so it replaces a RUBYOPT from there; it makes
    // UTF-8 Ruby's default external encoding, whatever the locale.
    request.environment["RUBYOPT"] = "-E utf-8";
    request.outputFolderToCreate = RubyTemplateCompilerOutcome::outputFolderToCreate(*output);
    return EngineStepPlan::run(std::move(request));
}

EngineOutcome EngineSLIM::outcomeFor(const std::exception& error, const std::string& outputFolder) {
    // Any other kind of failure, or another exception type, falls through to the launch message,
    // which ends with the exception's own text.
    if (const auto* failure = dynamic_cast<const ToolRunner::Failure*>(&error);
        failure && failure->kind() == ToolRunner::Failure::Kind::outputFolderCreationFailed) {
        return EngineOutcome::failure("Compiling failed because this output folder could not be created: " +
                                      outputFolder + " Check permissions and try again.");
    }
    return EngineOutcome::failure(
        std::string("The Slim compiler failed to launch. Restarting your computer to reset the Ruby environment may "
                    "solve this issue. ") +
        error.what());
}

Task<EngineOutcome> EngineSLIM::compile(ToolRunner::Request request) {
    // Copied before the request is moved into the run, because the catch block still needs it for
    // its message.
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

Task<std::string> EngineSLIM::version() {
    Task<std::string> reported = BundledTools::reportedVersion(compilerPath(), {"--version"}, "Slim ", "Slim");
    co_return co_await reported;
}

}  // namespace pelorin
