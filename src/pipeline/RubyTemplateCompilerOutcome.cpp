/*
 * Prepares a compiler run, hands it to ToolRunner and turns its end into a single message. The
 * request carries the output path as its last argument, and compile() depends on that position
 * when it rewrites the path. A run that finished is judged by make(), while one that ended in an
 * exception goes to launchFailure().
 */
#include "pipeline/RubyTemplateCompilerOutcome.h"

#include <filesystem>

namespace pelorin {

EngineOutcome RubyTemplateCompilerOutcome::make(const ToolRunner::Result& result) {
    // Error text made only of white space counts as none, so a run that printed just blank lines
    // is not reported as a warning.
    const auto error = result.trimmedStandardError();
    if (result.terminationStatus != 0) {
        if (error) return EngineOutcome::failure("Compiling failed with this error:\n\n" + *error);
        return EngineOutcome::failure("Compiling failed because an unknown error occurred.");
    }
    if (error)
        return EngineOutcome::withResult(LPCompilerResultType::warning,
                                         {"Compiled successfully, but with warnings:\n\n" + *error});
    return EngineOutcome::withResult(LPCompilerResultType::success, {"Compiled successfully."});
}

std::string RubyTemplateCompilerOutcome::outputFolderToCreate(const std::string& outputPath) {
    const std::filesystem::path path(outputPath);
    // "/out/page.html" gives "/out", while "/out/page" is returned whole. std::filesystem sees no
    // extension in a name such as ".hidden", so that path is also taken as the folder.
    if (path.has_extension()) return path.parent_path().string();
    return outputPath;
}

ToolRunner::Request RubyTemplateCompilerOutcome::request(const std::string& compiler,
                                                         std::vector<std::string> arguments,
                                                         const std::string& input, const std::string& output,
                                                         std::map<std::string, std::string> environment) {
    ToolRunner::Request request;
    request.executablePath = compiler;
    request.arguments = std::move(arguments);
    // Input first and output last, after the caller's options; compile() replaces the last
    // argument.
    request.arguments.push_back(input);
    request.arguments.push_back(output);
    request.environment = std::move(environment);
    request.outputFolderToCreate = outputFolderToCreate(output);
    return request;
}

EngineOutcome RubyTemplateCompilerOutcome::launchFailure(const std::exception& error, const std::string& outputFolder,
                                                         const std::string& notLaunched) {
    // The cast gives null for other exception types, so kind() is asked only of a
    // ToolRunner::Failure. Other errors and other kinds get the general message below.
    if (const auto* failure = dynamic_cast<const ToolRunner::Failure*>(&error);
        failure && failure->kind() == ToolRunner::Failure::Kind::outputFolderCreationFailed) {
        return EngineOutcome::failure("Compiling failed because this output folder could not be created: " +
                                      outputFolder + " Check permissions and try again.");
    }
    return EngineOutcome::failure(ToolRunner::failureMessage(error, notLaunched));
}

Task<EngineOutcome> RubyTemplateCompilerOutcome::compile(ToolRunner::Request request, std::string notLaunched) {
    // The compiler writes a page by the path it is given: it is handed the
    // page's folder opened (as its descriptor 3) and given the page by that
    // descriptor's name, so that a folder swapped for a link meanwhile gets
    // nothing. The page's text does not depend on its name.
    if (!request.arguments.empty()) {
        const std::filesystem::path output(request.arguments.back());
        // Only an absolute file path whose parent is the very folder to be made is rewritten. Any
        // other output keeps its path as given, since the descriptor would not stand for its
        // folder.
        if (output.has_extension() && output.is_absolute() && request.outputFolderToCreate &&
            *request.outputFolderToCreate == output.parent_path().string()) {
            request.outputFolderPath = *request.outputFolderToCreate;
            // For "/out/page.html" the compiler is given "/proc/self/fd/3/page.html", with "/out"
            // as the opened folder.
            request.arguments.back() = "/proc/self/fd/3/" + output.filename().string();
        }
    }
    // This function is not a coroutine and its parameters end when it returns the task, so the
    // callback has to own notLaunched.
    return ToolRunner::runJudged(
        std::move(request), [](const ToolRunner::Result& result) { return make(result); },
        [notLaunched = std::move(notLaunched)](const std::exception& error, const std::string& folder) {
            return launchFailure(error, folder, notLaunched);
        });
}

}  // namespace pelorin
