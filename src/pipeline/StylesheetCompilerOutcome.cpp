#include "pipeline/StylesheetCompilerOutcome.h"

namespace pelorin {

EngineOutcome StylesheetCompilerOutcome::make(const ToolRunner::Result& result, const std::string& failureNoun) {
    const std::optional<std::string> text = result.trimmedStandardError();
    if (result.terminationStatus != 0) {
        if (text) return EngineOutcome::failure(failureNoun + " failed with this error: " + *text);
        return EngineOutcome::failure(failureNoun + " failed because an unknown error occurred.");
    }
    if (text)
        return EngineOutcome::withResult(LPCompilerResultType::warning,
                                         {"Compiled successfully, but with warnings: " + *text});
    return EngineOutcome::withResult(LPCompilerResultType::success, {"Compiled successfully."});
}

std::string StylesheetCompilerOutcome::wroteNothingMessage(const std::string& compilerDescription) {
    return "Compiling failed because " + compilerDescription +
           " finished without writing the output file. The previous output was left as it was.";
}

Task<EngineOutcome> StylesheetCompilerOutcome::run(ToolRunner::Request request, Compiler compiler) {
    if (request.arguments.empty())
        co_return EngineOutcome::failure(compiler.launchFailurePrefix + "No output path was given.");
    StagedOutput staged(request.arguments.back(), compiler.stagedEnding);
    request.arguments.back() = staged.stagedPath();
    const std::string folderToCreate = request.outputFolderToCreate.value_or("");
    ToolRunner::Result result;
    try {
        Task<ToolRunner::Result> running = ToolRunner::run(std::move(request));
        result = co_await running;
    } catch (const ToolRunner::Failure& failure) {
        if (failure.kind() == ToolRunner::Failure::Kind::outputFolderCreationFailed) {
            co_return EngineOutcome::failure("Compiling failed because this output folder could not be created: \"" +
                                             folderToCreate + "\". Check permissions and try again.");
        }
        co_return EngineOutcome::failure(compiler.launchFailurePrefix + failure.errorDescription());
    } catch (const std::exception& error) {
        co_return EngineOutcome::failure(compiler.launchFailurePrefix + error.what());
    }
    EngineOutcome outcome = make(result, "Compiling");
    if (outcome.resultType == LPCompilerResultType::error) co_return outcome;
    if (std::optional<std::string> problem = staged.install(compiler.editMap)) {
        if (staged.wroteNothing()) co_return EngineOutcome::failure(wroteNothingMessage(compiler.description));
        co_return EngineOutcome::failure("Compiling succeeded, but " + *problem + ".");
    }
    co_return outcome;
}

}  // namespace pelorin
