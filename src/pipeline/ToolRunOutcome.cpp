/*
 * Words the end of a tool run for the user: toolRunOutcome serves a tool that ran to its end,
 * toolLaunchFailure an exception thrown in place of a result.
 */
#include "pipeline/ToolRunOutcome.h"

#include "pipeline/ToolRunner.h"

namespace pelorin {

EngineOutcome toolRunOutcome(int terminationStatus, const std::optional<std::string>& error,
                             const std::string& failing, const std::string& succeeded) {
    if (terminationStatus != 0) {
        if (error) return EngineOutcome::failure(failing + " failed with this error: " + *error);
        return EngineOutcome::failure(failing + " failed because an unknown error occurred.");
    }
    // With status 0, the error text "careful" and "Minified" as succeeded, the warning reads
    // "Minified successfully, but with warnings: careful".
    if (error)
        return EngineOutcome::withResult(LPCompilerResultType::warning,
                                         {succeeded + " successfully, but with warnings: " + *error});
    return EngineOutcome::withResult(LPCompilerResultType::success, {succeeded + " successfully."});
}

EngineOutcome toolLaunchFailure(const std::exception& error, const std::string& outputFolder,
                                const std::string& failing, const std::string& notLaunched) {
    // The cast gives null for other exception types. They, and the runner's other kinds of
    // failure, fall through to failureMessage, which decides whether notLaunched goes in front.
    if (const auto* failure = dynamic_cast<const ToolRunner::Failure*>(&error);
        failure && failure->kind() == ToolRunner::Failure::Kind::outputFolderCreationFailed)
        return EngineOutcome::failure(failing + " failed because this output folder could not be created: \"" +
                                      outputFolder + "\" Check permissions and try again.");
    return EngineOutcome::failure(ToolRunner::failureMessage(error, notLaunched));
}

}  // namespace pelorin
